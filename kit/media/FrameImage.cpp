/*
 * Implements the BGRA picture: a zeroed buffer on construction, bounds-checked pixel reads,
 * remapping through whole quarter turns and mirrors, and conversion to and from PNG files through
 * Cairo and to and from the kit's Image. Every import goes through fromRows, which copies row by
 * row and so drops any padding in a wider source stride. Every export copies rows into the
 * target's own stride. Pixels are copied byte for byte, which relies on the picture being opaque
 * so that Cairo's premultiplied ARGB32 reads the same values.
 */
#include "kit/media/FrameImage.h"

#include "kit/graphics/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace kit {

// Negative sizes clamp to 0 and give an empty picture. The buffer holds width × height × 4 zero
// bytes, so a huge size throws std::bad_alloc, which fromRows turns into an error.
FrameImage::FrameImage(int width, int height)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_pixels(static_cast<std::size_t>(m_width) * m_height * 4, 0)
{
}

std::uint32_t FrameImage::pixelAt(int x, int y) const
{
    // Coordinates outside the picture answer 0 instead of reading past the buffer.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    std::uint32_t value;
    // The four bytes are read in native order, so on a little-endian machine blue is the low byte
    // of the value.
    std::memcpy(&value, m_pixels.data() + (static_cast<std::size_t>(y) * m_width + x) * 4, 4);
    return value;
}

FrameImage FrameImage::transformed(double a, double b, double c, double d) const
{
    // Rounding each part lets matrices with tiny floating errors, such as a cosine of 90° stored
    // as 6e-17, count as exact quarter turns.
    auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
    int ia = whole(a), ib = whole(b), ic = whole(c), id = whole(d);
    if (ia == 1 && ib == 0 && ic == 0 && id == 1)
        return *this;
    // A pixel at (x, y) goes to (a x + c y, b x + d y); the corners tell the offset.
    auto mapX = [&](int x, int y) { return ia * x + ic * y; };
    auto mapY = [&](int x, int y) { return ib * x + id * y; };
    // Worked example for a = 0, b = 1, c = -1, d = 0 on a 4 × 2 picture: mapX = -y gives 0..-1,
    // and mapY = x gives 0..3. The result is therefore 2 × 4, and pixel (x, y) lands at (1 - y,
    // x).
    int w = m_width - 1, h = m_height - 1;
    int minX = std::min({ mapX(0, 0), mapX(w, 0), mapX(0, h), mapX(w, h) });
    int maxX = std::max({ mapX(0, 0), mapX(w, 0), mapX(0, h), mapX(w, h) });
    int minY = std::min({ mapY(0, 0), mapY(w, 0), mapY(0, h), mapY(w, h) });
    int maxY = std::max({ mapY(0, 0), mapY(w, 0), mapY(0, h), mapY(w, h) });
    FrameImage result(maxX - minX + 1, maxY - minY + 1);
    // A matrix that scales or shears changes the pixel count. For example, a = d = 2 on a 4 × 2
    // picture gives a 7 × 3 box, and 21 ≠ 8.
    if (static_cast<long>(result.m_width) * result.m_height != static_cast<long>(m_width) * m_height)
        return *this; // Not a quarter turn or mirror: left as it is.
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            int tx = mapX(x, y) - minX, ty = mapY(x, y) - minY;
            std::memcpy(result.m_pixels.data() + (static_cast<std::size_t>(ty) * result.m_width + tx) * 4,
                m_pixels.data() + (static_cast<std::size_t>(y) * m_width + x) * 4, 4);
        }
    }
    return result;
}

Result<void> FrameImage::writePNG(const std::filesystem::path& path) const
{
    // An empty picture is refused before Cairo is handed a surface of zero size.
    if (isEmpty())
        return fail("image", 1, "an empty picture has no PNG");
    // Cairo's ARGB32 is BGRA in memory on little-endian machines, which is our layout;
    // the picture is opaque, so premultiplying changes nothing.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, m_width);
    // Rows are laid out at the stride Cairo asks for rather than assuming it equals bytesPerRow.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * m_height);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(rows.data() + static_cast<std::size_t>(y) * stride,
            m_pixels.data() + static_cast<std::size_t>(y) * bytesPerRow(), static_cast<std::size_t>(bytesPerRow()));
    // The surface only borrows `rows`, so it is destroyed while the vector is still alive.
    cairo_surface_t* surface
        = cairo_image_surface_create_for_data(rows.data(), CAIRO_FORMAT_ARGB32, m_width, m_height, stride);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return fail("image", 2, std::string("cannot write ") + path.string() + ": " + cairo_status_to_string(status));
    return {};
}

std::shared_ptr<Image> FrameImage::toImage() const
{
    // An empty picture gives null, and so does a failed Image::createPixels.
    if (isEmpty())
        return nullptr;
    auto image = Image::createPixels(m_width, m_height);
    if (!image)
        return nullptr;
    // Both hold B, G, R, A bytes; the picture is opaque, so premultiplying changes nothing.
    std::uint8_t* target = image->mutablePixels();
    // Each row is copied separately because the image's bytesPerRow may differ from width × 4.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(target + static_cast<std::size_t>(y) * image->bytesPerRow(),
            m_pixels.data() + static_cast<std::size_t>(y) * bytesPerRow(), static_cast<std::size_t>(bytesPerRow()));
    return image;
}

Result<FrameImage> FrameImage::readPNG(const std::filesystem::path& path)
{
    // Cairo answers a failed read with an error surface, not null, so the status is checked and
    // the surface is still destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return fail("image", 3, "cannot read " + path.string());
    }
    cairo_surface_t* converted = surface;
    // A PNG that Cairo loads in another format, for instance RGB24 without alpha, is painted onto
    // a new ARGB32 surface to get the four-byte layout fromRows expects. The original surface is
    // released after painting.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        converted = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
        cairo_t* cr = cairo_create(converted);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Flushing makes any pending drawing visible through the data pointer before it is read.
    cairo_surface_flush(converted);
    auto image = fromRows(cairo_image_surface_get_data(converted), cairo_image_surface_get_stride(converted),
        cairo_image_surface_get_width(converted), cairo_image_surface_get_height(converted));
    // fromRows has copied the rows by now, so the surface can be freed.
    cairo_surface_destroy(converted);
    return image;
}

Result<FrameImage> FrameImage::fromImage(const Image& image)
{
    return fromRows(image.pixels(), image.bytesPerRow(), image.pixelWidth(), image.pixelHeight());
}

Result<FrameImage> FrameImage::fromRows(const std::uint8_t* data, int stride, int width, int height)
{
    FrameImage image;
    try {
        // The picture is built first and assigned afterwards, so that a bad_alloc from its vector
        // becomes an error result instead of an exception.
        image = FrameImage(width, height);
    } catch (const std::bad_alloc&) {
        return fail("image", 4, "no memory for a picture of " + std::to_string(width) + " x " + std::to_string(height));
    }
    // The source must hold `height` rows of at least width × 4 bytes each, spaced `stride` apart.
    for (int y = 0; y < image.m_height; ++y)
        std::memcpy(image.m_pixels.data() + static_cast<std::size_t>(y) * image.bytesPerRow(),
            data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(image.bytesPerRow()));
    return image;
}

}
