/*
 * Holds the current clock in one slot that starts on the system clock. useSystem() and useManual()
 * replace the clock in that slot, so a reference from current() or useManual() stays valid only
 * until the next switch.
 */
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"

#include <chrono>
#include <memory>

namespace kit {

namespace {

class SystemClock final : public Clock {
public:
    [[nodiscard]] double now() const override
    {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    [[nodiscard]] double uptime() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

std::unique_ptr<Clock>& slot()
{
    static std::unique_ptr<Clock> clock = std::make_unique<SystemClock>();
    return clock;
}

}

Clock& Clock::current()
{
    return *slot();
}

void Clock::useSystem()
{
    slot() = std::make_unique<SystemClock>();
}

ManualClock& Clock::useManual(double startSince1970)
{
    auto clock = std::make_unique<ManualClock>(startSince1970);
    auto& ref = *clock;
    slot() = std::move(clock);
    return ref;
}

void ManualClock::advance(double seconds)
{
    // A negative step counts as zero. Due timers fire first, then the clock settles on the target
    // and posted tasks drain.
    double target = m_elapsed + (seconds > 0 ? seconds : 0);
    RunLoop::main().fireTimersUntil(target);
    m_elapsed = target;
    RunLoop::main().drain();
}

}
