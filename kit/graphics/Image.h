#pragma once
// Images as the phone's image type: immutable pictures decoded from PNG or JPEG (recognised
// by their content, not their name), with a scale factor (a "name@2x.png" has scale 2, so its
// size in points is its pixel size halved), stretchable cap insets drawn as a nine-patch,
// one-colour images, scaling, PNG and JPEG encoding, and pixel access for image effects.
//
// Pixels are 32-bit words in native byte order, alpha in the high byte and the colour
// premultiplied by alpha (Cairo's ARGB32), i.e. bytes B, G, R, A on little-endian machines.
// An image is safe to read from several threads; mutablePixels() is for the one who made it.

#include "kit/foundation/Error.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _cairo_surface;

namespace kit {

enum class ImageFormat { Unknown, Png, Jpeg };

// The size a picture from elsewhere is decoded at: just large enough to cover the pixels of
// the view that shows it (keeping its proportions, so that a view filling itself with it
// shows no empty band), within a bound of what may be kept, and never larger than the
// picture itself.
struct DecodeSize {
    // The view's size in pixels; 0 x 0 when no view is known, so that only the bound counts.
    int coverWidth = 0;
    int coverHeight = 0;
    // At most this many pixels and this long a side; 0 for no such bound.
    int64_t maxPixels = 0;
    int maxSide = 0;

    // The pixel size a picture of width x height comes out at, each side at least 1.
    [[nodiscard]] std::pair<int, int> pixelSizeFor(int width, int height) const;
};

class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A picture of the bundle by name ("icon", "icon.png"), preferring its @2x file; none when
    // the bundle has no such picture.
    [[nodiscard]] static std::shared_ptr<Image> named(std::string_view name);
    // Decodes a file by its content; its scale comes from an "@2x"/"@3x" before the extension.
    // The file is read through the home's door (HomeFile.h), at most kMaxFileBytes of it.
    [[nodiscard]] static Result<std::shared_ptr<Image>> fromFile(const std::filesystem::path& path);
    // The largest picture file that is read; a photo of 25 megapixels is a fraction of it.
    static constexpr std::uint64_t kMaxFileBytes = 64 << 20;
    // Decodes PNG or JPEG bytes by their content; pictures of more than 25 megapixels are
    // refused before decoding. With a cover of n pixels, a JPEG larger than a view of n x n
    // pixels shows is decoded at the smallest eighth of its size that still covers such a view
    // (so its size in points is smaller than the whole picture's); other formats decode whole.
    [[nodiscard]] static Result<std::shared_ptr<Image>> fromData(
        std::span<const uint8_t> data, double scale = 1, int cover = 0);
    // Decodes PNG or JPEG bytes at the size given (see DecodeSize). The header is measured
    // before anything is decoded, and a picture of more than 25 megapixels or with a side
    // beyond 16384 pixels is refused unread. A larger picture is reduced while it is decoded
    // (a JPEG first by its decoder's eighths, then each by averaging its rows as they come),
    // so that it is never held whole; the result keeps the scale given, so its size in points
    // shrinks with it, and isReduced() tells that it has fewer pixels than the picture.
    [[nodiscard]] static Result<std::shared_ptr<Image>> fromData(
        std::span<const uint8_t> data, double scale, const DecodeSize& size);
    // The format the bytes are in, from their first bytes.
    [[nodiscard]] static ImageFormat sniff(std::span<const uint8_t> data);
    // The width and height in pixels that a PNG's or JPEG's header gives (a PNG's IHDR, a
    // JPEG's first frame header, which the decoders also go by), read without decoding
    // anything; none when no such header is found or a side is 0 or beyond 2^31 - 1.
    [[nodiscard]] static std::optional<std::pair<int32_t, int32_t>> pixelSizeFromHeader(std::span<const uint8_t> data);
    // The most memory that decoding the bytes at the size takes at once, reckoned from the
    // header alone (the bytes themselves not counted): the picture that comes out and the
    // decoder's rows, and what does not shrink with the size asked for: a progressive JPEG's
    // coefficients of every block of the picture (3 to 6 bytes a pixel), an interlaced PNG
    // read whole. The error that fromData gives for bytes it refuses before decoding.
    [[nodiscard]] static Result<std::uint64_t> decodingBytes(std::span<const uint8_t> data, const DecodeSize& size);
    // A transparent image of the given size in points (pixels = points x scale, rounded up).
    [[nodiscard]] static std::shared_ptr<Image> create(Size size, double scale = 1);
    // A transparent image of exact pixel dimensions.
    [[nodiscard]] static std::shared_ptr<Image> createPixels(int pixelWidth, int pixelHeight, double scale = 1);
    // An image of exact pixel dimensions for a library that writes every pixel of it in whole
    // blocks that may run past the end of a row (libswscale's SIMD converters): its rows are
    // aligned to kRowAlignment bytes and kRowAlignment spare bytes follow the last one. Its
    // pixels are still exactly pixelWidth x pixelHeight, and they are not cleared: whatever
    // the library does not write holds whatever the memory held. None when it cannot be
    // allocated.
    [[nodiscard]] static std::shared_ptr<Image> createPixelsWithSlack(int pixelWidth, int pixelHeight);
    static constexpr int kRowAlignment = 64;
    // Memory that someone else owns (a pool of pictures, say) and how it is given back: release
    // gets the context once, on whichever thread drops the last reference to the picture.
    struct PixelBlock {
        void* memory = nullptr;
        void (*release)(void* context) = nullptr;
        void* context = nullptr;
    };
    // How many bytes a block must hold for a picture with slack of the size; 0 for a size that
    // no image may have.
    [[nodiscard]] static size_t slackBlockBytes(int pixelWidth, int pixelHeight);
    // A picture with slack, as above, in a block of at least slackBlockBytes() bytes. The block
    // is released also when no picture can be made of it.
    [[nodiscard]] static std::shared_ptr<Image> createPixelsWithSlack(
        int pixelWidth, int pixelHeight, PixelBlock block);
    // An image of the size filled with the colour.
    [[nodiscard]] static std::shared_ptr<Image> withColor(const Color& color, Size size, double scale = 1);

    // Whether the image has fewer pixels than the picture it was decoded or scaled from, so
    // that a view larger than the one it was made for needs the picture decoded anew.
    [[nodiscard]] bool isReduced() const { return m_reduced; }

    // Size in points: pixels / scale.
    [[nodiscard]] Size size() const;
    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] int pixelWidth() const;
    [[nodiscard]] int pixelHeight() const;

    // Pixel access (see the top of this header): bytesPerRow() bytes per row, rows top-down.
    [[nodiscard]] const uint8_t* pixels() const;
    // Writable pixels; call only on an image nobody else reads yet (e.g. one just created).
    [[nodiscard]] uint8_t* mutablePixels();
    [[nodiscard]] int bytesPerRow() const;
    // The premultiplied pixel at (x, y) as 0xAARRGGBB; 0 outside the image.
    [[nodiscard]] uint32_t pixelAt(int x, int y) const;
    // A deep copy with its own pixels (also copies scale and cap insets); its rows are as long as
    // the width needs, whatever this image's are.
    [[nodiscard]] std::shared_ptr<Image> copy() const;

    // Stretchable images: the caps (in points) keep their size, the middle stretches.
    [[nodiscard]] std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets capInsets) const;
    // The older form: the right cap is width - left - 1, the bottom cap height - top - 1, so a
    // one-point middle stretches; a zero cap leaves that direction stretched whole.
    [[nodiscard]] std::shared_ptr<Image> stretchableImage(int leftCapWidth, int topCapHeight) const;
    [[nodiscard]] bool isStretchable() const { return m_stretchable; }
    [[nodiscard]] EdgeInsets capInsets() const { return m_capInsets; }

    // A copy drawn stretched to the size in points, at the given scale (0 keeps this scale).
    [[nodiscard]] std::shared_ptr<Image> scaledToSize(Size size, double scale = 0) const;
    // A copy of exactly these pixels, each one averaged from the pixels it covers, at the
    // given scale (0 keeps this scale); reduced when this one is or the copy has fewer pixels.
    [[nodiscard]] std::shared_ptr<Image> scaledToPixelSize(int pixelWidth, int pixelHeight, double scale = 0) const;

    [[nodiscard]] Result<std::vector<uint8_t>> pngData() const;
    // quality is the app's 0..1 scale: 0 compresses most, 1 keeps most. Alpha is dropped
    // (transparent areas come out black).
    [[nodiscard]] Result<std::vector<uint8_t>> jpegData(double quality) const;
    // Writes the picture as a PNG file; one of the home goes through writeHomeFile (HomeFile.h).
    [[nodiscard]] Result<void> writePng(const std::filesystem::path& path) const;

    // The Cairo surface behind the image, for the kit's drawing code.
    [[nodiscard]] _cairo_surface* cairoSurface() const { return m_surface; }
    // Takes over a Cairo ARGB32 image surface (one reference).
    [[nodiscard]] static std::shared_ptr<Image> adoptSurface(_cairo_surface* surface, double scale);

private:
    friend class SharedFactory;
    Image(_cairo_surface* surface, double scale);

    _cairo_surface* m_surface = nullptr;
    double m_scale = 1;
    bool m_stretchable = false;
    bool m_reduced = false;
    EdgeInsets m_capInsets;
};

}
