#pragma once
// What the benchmarks that walk the launched app share: each walk runs in a child process of
// its own, so that it starts fresh and its peak memory is its own, and sends back a report
// (a plain struct) through a pipe; min and max for the repetitions' statistics.

#include "tests/support/Pipe.h"

#include <algorithm>
#include <cstdlib>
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

inline double minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::ranges::min_element(values);
}

inline double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::ranges::max_element(values);
}

}
