#include "kit/foundation/StartupTrace.h"

#include "kit/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace kit {

namespace {

double monotonicMs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The kernel keeps the process's start in clock ticks since boot (field 22 of
// /proc/self/stat), which is coarse (10 ms) but counts the dynamic loader's work before
// main; marks are also given from the first one, which is exact.
double processStartMs()
{
    std::FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file)
        return -1;
    char buffer[1024];
    std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    std::string stat(buffer);
    // The command name in parentheses may hold spaces; fields are counted after its end.
    auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char* cursor = stat.c_str() + close + 2;
    for (int field = 3; field < 22 && *cursor; ++field) {
        while (*cursor && *cursor != ' ')
            ++cursor;
        while (*cursor == ' ')
            ++cursor;
    }
    double ticks = std::strtod(cursor, nullptr);
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Trace {
    bool enabled = false;
    double startBoot = -1;
    double firstMark = -1;
};

Trace& trace()
{
    static Trace state = [] {
        Trace made;
        const char* value = std::getenv("ZUN_STARTUP_TRACE");
        made.enabled = value && *value && std::string(value) != "0";
        if (made.enabled)
            made.startBoot = processStartMs();
        return made;
    }();
    return state;
}

}

void startupMark(const char* what)
{
    auto& state = trace();
    if (!state.enabled)
        return;
    double now = monotonicMs(CLOCK_MONOTONIC);
    double boot = monotonicMs(CLOCK_BOOTTIME);
    if (state.firstMark < 0)
        state.firstMark = now;
    char line[160];
    std::snprintf(line, sizeof line, "start-up: %7.1f ms since exec, %7.1f ms since the first mark: %s",
        state.startBoot >= 0 ? boot - state.startBoot : -1.0, now - state.firstMark, what);
    log(line);
}

}
