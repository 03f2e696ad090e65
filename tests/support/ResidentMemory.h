#pragma once
// This process's resident memory, for tests that check that a large input is read past
// instead of kept: what is resident now, and the most that was since the mark was last
// reset (Linux's high-water mark, which /proc/self/clear_refs starts again).

#include <fstream>
#include <string>

namespace zun::test {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in KiB; 0 when it cannot be read.
inline long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::stol(line.substr(field.size()));
    return 0;
}

inline long residentKiB()
{
    return statusKiB("VmRSS:");
}

inline long peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

// The high-water mark starts again from what is resident now.
inline void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

}
