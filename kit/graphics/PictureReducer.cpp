/*
 * Shrinks a picture to a smaller pixel size while it arrives row by row, so the whole picture is
 * never held. The constructor makes the output Cairo surface and maps each source column to an
 * output column. addRow adds each row's four bytes per pixel into per-column sums, and flush
 * writes the averages of a finished output row. take flushes the last row and hands the surface
 * over. Rows must come top-down, one call per source row.
 */
#include "kit/graphics/PictureReducer.h"

#include <cairo.h>
#include <cstring>

namespace kit {

PictureReducer::PictureReducer(int width, int height, int outWidth, int outHeight)
    : m_width(width)
    , m_height(height)
    , m_outWidth(outWidth)
    , m_outHeight(outHeight)
{
    // Bad or enlarging sizes leave m_surface null, so addRow ignores rows and take returns null.
    if (outWidth < 1 || outHeight < 1 || outWidth > width || outHeight > height)
        return;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outWidth, outHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    m_surface = surface;
    // Equal sizes leave m_sums empty, which addRow takes as the plain-copy case.
    if (outWidth == width && outHeight == height)
        return;
    m_columnOf.resize(static_cast<std::size_t>(width));
    m_columnWidth.assign(static_cast<std::size_t>(outWidth), 0);
    for (int x = 0; x < width; ++x) {
        // Width 5 into 2: columns 0,0,0,1,1, so the column widths are 3 and 2; the 64-bit product
        // keeps x * outWidth from overflowing.
        auto column = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x) * outWidth / width);
        m_columnOf[static_cast<std::size_t>(x)] = column;
        ++m_columnWidth[column];
    }
    m_sums.assign(static_cast<std::size_t>(outWidth) * 4, 0);
}

PictureReducer::~PictureReducer()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

void PictureReducer::addRow(const std::uint8_t* row)
{
    if (!m_surface || m_sourceRow >= m_height)
        return;
    unsigned char* pixels = cairo_image_surface_get_data(m_surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
    if (m_sums.empty()) {
        // Nothing to reduce: the row is the result's.
        std::memcpy(
            pixels + static_cast<std::size_t>(m_sourceRow) * stride, row, static_cast<std::size_t>(m_width) * 4);
        ++m_sourceRow;
        return;
    }
    // Rows map like columns: height 5 into 2 sends rows 0–2 to output row 0 and rows 3–4 to row 1.
    // Reaching a new output row writes out the previous one's sums first.
    auto outRow = static_cast<int>(static_cast<std::uint64_t>(m_sourceRow) * m_outHeight / m_height);
    if (outRow != m_outRow)
        flush();
    m_outRow = outRow;
    std::uint64_t* sums = m_sums.data();
    const std::uint32_t* columnOf = m_columnOf.data();
    for (int x = 0; x < m_width; ++x) {
        std::uint64_t* sum = sums + static_cast<std::size_t>(columnOf[x]) * 4;
        const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
        sum[0] += pixel[0];
        sum[1] += pixel[1];
        sum[2] += pixel[2];
        sum[3] += pixel[3];
    }
    ++m_rowsSummed;
    ++m_sourceRow;
}

void PictureReducer::flush()
{
    if (m_rowsSummed == 0)
        return;
    unsigned char* out = cairo_image_surface_get_data(m_surface)
        + static_cast<std::size_t>(m_outRow) * static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
    for (int column = 0; column < m_outWidth; ++column) {
        // Each output pixel averages columnWidth x rowsSummed source pixels.
        std::uint64_t count
            = static_cast<std::uint64_t>(m_columnWidth[static_cast<std::size_t>(column)]) * m_rowsSummed;
        for (int byte = 0; byte < 4; ++byte) {
            std::uint64_t& sum = m_sums[static_cast<std::size_t>(column) * 4 + static_cast<std::size_t>(byte)];
            // Rounds to nearest: 6 pixels summing 9 give (9 + 3) / 6 = 2.
            out[column * 4 + byte] = static_cast<std::uint8_t>((sum + count / 2) / count);
            sum = 0;
        }
    }
    m_rowsSummed = 0;
}

_cairo_surface* PictureReducer::take()
{
    if (!m_surface)
        return nullptr;
    if (!m_sums.empty())
        flush();
    // Cairo must be told its data was written directly.
    cairo_surface_mark_dirty(m_surface);
    cairo_surface_t* surface = m_surface;
    // The caller now owns the reference, so the destructor will not destroy it.
    m_surface = nullptr;
    return surface;
}

}
