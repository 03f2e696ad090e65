#pragma once
// What the benchmarks that walk the launched app share: each walk runs in a child process of
// its own, so that it starts fresh and its peak memory is its own, and sends back a report
// (a plain struct) through a pipe; min and max for the repetitions' statistics.

#include "tests/support/Pipe.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// The process's peak resident memory in MB (VmHWM), -1 when it cannot be read.
inline double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::atof(line.c_str() + 6) / 1024;
    return -1;
}

// Runs walk(reportFd) in a child, which writes one Report there and exits; the Report, or a
// default one when none came.
template<typename Report> Report inChildProcess(void (*walk)(int reportFd))
{
    int ends[2];
    if (!zun::test::openPipe(ends))
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        walk(ends[1]);
        ::_exit(1);
    }
    ::close(ends[1]);
    Report result;
    if (::read(ends[0], &result, sizeof result) != sizeof result)
        result = {};
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

// Gives the walk in this child process a fresh home under /tmp (ZUN_HOME, the kit's
// directories, the settings read again from it) and returns its path.
inline std::string freshWalkHome(const std::string& name)
{
    std::string pattern = "/tmp/zun-bench-" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        ::_exit(1);
    ::setenv("ZUN_HOME", pattern.c_str(), 1);
    kit::Directories::setHome(pattern);
    kit::Settings::reload();
    return pattern;
}

// Sends the walk's report, removes its home and ends its process.
template<typename Report>
[[noreturn]] void endWalk(int reportFd, const Report& report, const std::string& home, int status)
{
    (void)!::write(reportFd, &report, sizeof report);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    ::_exit(status);
}

inline double minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::ranges::min_element(values);
}

inline double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::ranges::max_element(values);
}

}
