#pragma once
// The system-sound service, in place of the phone's short alert sounds and vibration:
// the app plays a sound by its system number. This machine has neither the phone's sound
// set nor a vibrator, so the stand-in records each request in order (tests read them) and
// plays nothing.

#include <cstdint>
#include <vector>

namespace kit {

class SystemSound {
public:
    // The number that makes the phone vibrate, and the short message alert.
    static constexpr std::uint32_t kVibrate = 4095;
    static constexpr std::uint32_t kSMSReceived = 1007;

    static void playSystemSound(std::uint32_t soundId);
    // Every sound asked for since the last reset, oldest first; main thread only.
    [[nodiscard]] static const std::vector<std::uint32_t>& played();
    static void reset();
};

}
