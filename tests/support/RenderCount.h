#pragma once
// How many times a desktop window draws while the manual clock moves on in steps, the window
// looking for work after each step: what a screen left alone costs in frames.

#include "kit/foundation/Clock.h"
#include "kit/window/DesktopWindow.h"

namespace zun::test {

inline unsigned rendersOver(kit::DesktopWindow& window, kit::ManualClock& clock, int steps, double secondsEach)
{
    unsigned renders = window.renderCount();
    for (int step = 0; step < steps; ++step) {
        clock.advance(secondsEach);
        window.runOnce(0);
    }
    return window.renderCount() - renders;
}

}
