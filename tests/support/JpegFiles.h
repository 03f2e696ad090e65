#pragma once
// JPEG files written with libjpeg for the tests and benchmarks of decoding: the quartered
// picture of PngFiles.h as a baseline or a progressive JPEG, its colours sampled at full
// size or at half (4:4:4 or 4:2:0).

#include <cstdint>
#include <vector>

namespace zun::test {

struct JpegKind {
    bool progressive = false;
    // Colour at half the size both ways, as cameras and most encoders write it.
    bool subsampled = true;
};

// The four quarters of a width x height picture, red, green, blue and white, at quality 90.
[[nodiscard]] std::vector<std::uint8_t> quarteredJpeg(int width, int height, JpegKind kind);

}
