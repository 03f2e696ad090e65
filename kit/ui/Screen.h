#pragma once
// The main screen, in place of the phone's screen object: its bounds in points and its
// scale, both read from the device profile.

#include "kit/graphics/Geometry.h"

namespace kit {

class Screen {
public:
    [[nodiscard]] static Screen& mainScreen();

    // (0, 0, width, height) of the device profile's screen, in points.
    [[nodiscard]] Rect bounds() const;
    [[nodiscard]] double scale() const;
    // The longer side of the screen in pixels: no view shows a picture larger than a square
    // of this side, so pictures from other people are decoded to cover it and no more.
    [[nodiscard]] int longerSidePixels() const;
    // The screen less the 20-point status bar.
    [[nodiscard]] Rect applicationFrame() const;

    static constexpr double kStatusBarHeight = 20;

private:
    Screen() = default;
};

}
