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
    // The screen less the 20-point status bar.
    [[nodiscard]] Rect applicationFrame() const;

    static constexpr double kStatusBarHeight = 20;

private:
    Screen() = default;
};

}
