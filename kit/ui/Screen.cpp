#include "kit/ui/Screen.h"

#include "kit/ui/Device.h"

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

Rect Screen::applicationFrame() const
{
    Rect b = bounds();
    return { 0, kStatusBarHeight, b.width(), b.height() - kStatusBarHeight };
}

}
