#pragma once
// Media times as a value over a time scale (value / timescale seconds) and time ranges, in
// place of the phone's media time type. A time scale of 0 marks an invalid time.

#include <cstdint>

namespace kit {

struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    [[nodiscard]] static MediaTime make(std::int64_t value, std::int32_t timescale) { return { value, timescale }; }
    [[nodiscard]] static MediaTime seconds(double seconds, std::int32_t timescale)
    {
        return { static_cast<std::int64_t>(seconds * timescale + (seconds >= 0 ? 0.5 : -0.5)), timescale };
    }
    [[nodiscard]] bool isValid() const { return timescale > 0; }
    [[nodiscard]] double inSeconds() const { return isValid() ? static_cast<double>(value) / timescale : 0; }

    friend bool operator==(const MediaTime&, const MediaTime&) = default;
};

struct TimeRange {
    MediaTime start;
    MediaTime duration;
};

}
