#pragma once

// The main screen's size in points, which screens lay themselves out by.

#include "kit/ui/Screen.h"

namespace zun {

inline double screenWidth()
{
    return kit::Screen::mainScreen().bounds().width();
}

inline double screenHeight()
{
    return kit::Screen::mainScreen().bounds().height();
}

}
