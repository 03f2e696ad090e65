#pragma once
// How many turns a loop takes over a span of real time when each turn may sleep to the
// span's end: what an idle loop costs in wake-ups. A loop that sleeps until something
// happens takes one turn, or a few for what really happened; one that looks for work at
// intervals takes the span divided by the interval.
//
//     int turns = zun::test::turnsOver(1.0, [](double wait) { kit::RunLoop::main().runOnce(wait); });

#include <chrono>

namespace zun::test {

template<typename Turn> int turnsOver(double seconds, Turn&& turn)
{
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int turns = 0;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        turn(std::chrono::duration<double>(end - now).count());
        ++turns;
    }
    return turns;
}

}
