#pragma once
// A picture taken from a movie: BGRA pixels in rows of width × 4 bytes, opaque. It reads
// and writes PNG files (through Cairo) so that thumbnails can be stored and shown.

#include "kit/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace kit {

class Image;

class FrameImage {
public:
    FrameImage() = default;
    FrameImage(int width, int height);

    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }
    [[nodiscard]] int bytesPerRow() const { return m_width * 4; }
    [[nodiscard]] bool isEmpty() const { return m_width == 0 || m_height == 0; }
    [[nodiscard]] std::uint8_t* data() { return m_pixels.data(); }
    [[nodiscard]] const std::uint8_t* data() const { return m_pixels.data(); }
    // Blue, green, red and alpha of one pixel.
    [[nodiscard]] std::uint32_t pixelAt(int x, int y) const;

    // The picture mapped through a transform whose parts are whole quarter turns and
    // mirrors (a track's preferred transform), moved back into positive coordinates.
    [[nodiscard]] FrameImage transformed(double a, double b, double c, double d) const;

    [[nodiscard]] Result<void> writePNG(const std::filesystem::path& path) const;
    // The picture as the kit's image type (scale 1), for views and the thumbnail files.
    [[nodiscard]] std::shared_ptr<Image> toImage() const;
    [[nodiscard]] static Result<FrameImage> readPNG(const std::filesystem::path& path);
    // A copy of an opaque image's pixels; fails when there is no memory for them.
    [[nodiscard]] static Result<FrameImage> fromImage(const Image& image);

private:
    // A picture of the size with the rows copied from `data`; fails when there is no memory.
    [[nodiscard]] static Result<FrameImage> fromRows(const std::uint8_t* data, int stride, int width, int height);

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
};

}
