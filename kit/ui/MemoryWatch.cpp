#include "kit/ui/MemoryWatch.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

#include <fstream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>
#include <unistd.h>

namespace kit {

namespace {

struct WatchState {
    std::shared_ptr<Timer> timer;
    std::optional<double> lastWarning;
};

WatchState& watchState()
{
    static WatchState watch;
    return watch;
}

}

void MemoryWatch::start()
{
    auto& watch = watchState();
    if (watch.timer && watch.timer->isValid())
        return;
    watch.lastWarning.reset();
    watch.timer = Timer::scheduled(kInterval, true, [](Timer&) { (void)check(); });
}

void MemoryWatch::stop()
{
    auto& watch = watchState();
    if (watch.timer)
        watch.timer->invalidate();
    watch.timer.reset();
    watch.lastWarning.reset();
}

bool MemoryWatch::check()
{
    std::uint64_t limit = limitBytes();
    if (limit == 0 || residentBytes() < limit)
        return false;
    auto& watch = watchState();
    double now = Clock::current().uptime();
    if (watch.lastWarning && now - *watch.lastWarning < kRepeatInterval)
        return false;
    watch.lastWarning = now;
    NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
#ifdef __GLIBC__
    // What the caches let go stays with the allocator, in the arenas of the threads that
    // decoded it, until it is handed back; without this the resident memory would not fall.
    ::malloc_trim(0);
#endif
    return true;
}

std::uint64_t MemoryWatch::residentBytes()
{
    // The second field of statm is the resident set in pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    long page = ::sysconf(_SC_PAGESIZE);
    return resident * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}

std::uint64_t MemoryWatch::limitBytes()
{
    long long megabytes = Settings::integer("memoryWarningMegabytes", kDefaultMegabytes);
    return megabytes > 0 ? static_cast<std::uint64_t>(megabytes) << 20 : 0;
}

}
