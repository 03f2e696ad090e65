#pragma once
// PNG files written with libpng for the tests of decoding: any colour type, depth and
// interlacing, from a function giving each pixel's colour, and the large picture that a
// hostile or careless server sends for a thumbnail (5000 x 5000 in a few tens of KB).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zun::test {

struct PngPicture {
    int width = 1;
    int height = 1;
    // PNG_COLOR_TYPE_GRAY (0), RGB (2), PALETTE (3), GRAY_ALPHA (4) or RGB_ALPHA (6).
    int colourType = 2;
    int bitDepth = 8;
    bool interlaced = false;
    // The pixel at (x, y) as 0xAARRGGBB, alpha not premultiplied. Grey takes the red
    // channel, cut to the depth; a palette takes the colours in the order they come (at
    // most 256), with their alpha.
    std::function<std::uint32_t(int x, int y)> colour;
};

[[nodiscard]] std::vector<std::uint8_t> pngBytes(const PngPicture& picture);

// The four quarters of a width x height RGB picture, top left to bottom right: red, green,
// blue, white. Rows repeat, so even 5000 x 5000 compresses to a few tens of KB.
[[nodiscard]] std::vector<std::uint8_t> quarteredPng(int width, int height, bool interlaced = false);
// The same as a body of text, as the HTTP stand-in serves it; 5000 x 5000, made once.
[[nodiscard]] const std::string& hugeQuarteredPng();
inline constexpr int kHugePngSide = 5000;
// The colours of the quarters, as premultiplied 0xAARRGGBB.
inline constexpr std::uint32_t kQuarterColours[4] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff };

}
