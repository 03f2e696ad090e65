#pragma once
// The memory warning, in place of the phone's: while the app runs, the process's resident
// memory is read every few seconds, and when it passes the limit the app posts the memory
// warning notification, on which caches let go of what they can rebuild, and then hands what
// they freed back to the system. While the memory stays above the limit the warning comes
// again at most every half minute.
//
// The limit is the setting `memoryWarningMegabytes` (default 400); 0 turns the watch off.

#include <cstdint>
#include <memory>

namespace kit {

class Timer;

inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification
    = "UIApplicationDidReceiveMemoryWarningNotification";

class MemoryWatch {
public:
    static constexpr double kInterval = 2;
    static constexpr double kRepeatInterval = 30;
    static constexpr long long kDefaultMegabytes = 400;

    // Starts reading on the main run loop (the application does at launch); idempotent.
    static void start();
    static void stop();
    // One reading now: posts the warning when the memory is above the limit and no
    // warning came in the last half minute. True when it posted.
    static bool check();

    // The process's resident memory in bytes (0 when it cannot be read).
    [[nodiscard]] static std::uint64_t residentBytes();
    // The limit in bytes; 0 when the watch is off.
    [[nodiscard]] static std::uint64_t limitBytes();
};

}
