#pragma once

// The main screen's bounds and size in points, which screens lay themselves out by.

#include "kit/ui/Screen.h"

namespace zun {

inline kit::Rect screenBounds()
{
    return kit::Screen::mainScreen().bounds();
}

inline kit::Size screenSize()
{
    return kit::Screen::mainScreen().bounds().size;
}

inline double screenWidth()
{
    return kit::Screen::mainScreen().bounds().width();
}

inline double screenHeight()
{
    return kit::Screen::mainScreen().bounds().height();
}

}
