#pragma once
// What a drawing put into an image, counted by kind of pixel: pixels with any ink at all, and
// pixels in colours of their own. Text drawn in black by a font of outlines leaves only black
// made more or less transparent at the edges; a font of coloured pictures leaves its own
// colours (greys among them, which a grey pictograph has), whatever colour the text is.

#include "kit/graphics/Image.h"

#include <algorithm>
#include <cstdint>

namespace zun::test {

struct InkCount {
    int inked = 0;
    int coloured = 0;
};

// Counts over the image's pixels within [x0, x1) x [y0, y1), clamped to the image. A pixel is
// in a colour of its own when it is at least a quarter opaque and, unpremultiplied, not black.
inline InkCount inkIn(const kit::Image& image, int x0, int y0, int x1, int y1)
{
    constexpr int kOffBlack = 10;
    InkCount count;
    x1 = std::min(x1, image.pixelWidth());
    y1 = std::min(y1, image.pixelHeight());
    for (int y = std::max(y0, 0); y < y1; ++y) {
        for (int x = std::max(x0, 0); x < x1; ++x) {
            std::uint32_t p = image.pixelAt(x, y);
            int a = int(p >> 24);
            if (a == 0)
                continue;
            ++count.inked;
            int r = int(p >> 16 & 0xFF) * 255 / a, g = int(p >> 8 & 0xFF) * 255 / a, b = int(p & 0xFF) * 255 / a;
            if (a >= 64 && std::max({ r, g, b }) >= kOffBlack)
                ++count.coloured;
        }
    }
    return count;
}

inline InkCount inkIn(const kit::Image& image)
{
    return inkIn(image, 0, 0, image.pixelWidth(), image.pixelHeight());
}

}
