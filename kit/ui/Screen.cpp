/*
 * Reads the current device profile on each call, so a changed profile shows at once.
 */
#include "kit/ui/Screen.h"

#include "kit/ui/Device.h"

#include <algorithm>
#include <cmath>

namespace kit {

Screen& Screen::mainScreen()
{
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const
{
    return { { 0, 0 }, Device::currentDevice().profile().screenSize };
}

double Screen::scale() const
{
    return Device::currentDevice().profile().scale;
}

int Screen::longerSidePixels() const
{
    Rect b = bounds();
    // At 320 by 568 points and scale 2 this is ceil(568 × 2) = 1136 pixels.
    return static_cast<int>(std::ceil(std::max(b.width(), b.height()) * scale()));
}

Rect Screen::applicationFrame() const
{
    Rect b = bounds();
    return { 0, kStatusBarHeight, b.width(), b.height() - kStatusBarHeight };
}

}
