#pragma once
// What a label shows of a number that an answer gave: a duration, a count or a size. An
// answer may carry any number JSON can write (1e300, -1, 2^63 bytes, a model field saturated
// at its type's limit); a label shows a whole number that is never negative and never longer
// than it can hold, and turning the number into text never overflows. Ordinary values keep
// the formats the screens always had.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zun {

class ShownNumber {
public:
    // The longest duration shown: the minutes are not capped at 59 ("60:00" is an hour), but
    // at three digits.
    static constexpr std::int64_t kLongestSeconds = 999 * 60 + 59;
    // The largest count shown as it is; anything larger reads kMoreText.
    static constexpr std::int64_t kMostCount = 99'999'999;
    // A hundred million or more.
    static constexpr const char* kMoreText = "1亿+";

    // "mm:ss" of the whole seconds, truncated (59.9 seconds read "00:59"): "00:00" for no
    // number or a negative one, "999:59" at most.
    [[nodiscard]] static std::string duration(double seconds);

    // The whole count: "0" for no number or a negative one, kMoreText past kMostCount.
    [[nodiscard]] static std::string count(double value);
    template<std::integral T> [[nodiscard]] static std::string count(T value)
    {
        if (std::cmp_less_equal(value, 0))
            return "0";
        if (std::cmp_greater(value, kMostCount))
            return kMoreText;
        return std::to_string(static_cast<std::int64_t>(value));
    }
    // The models keep some counts as unsigned 32 bits read from signed numbers, as the
    // phone's unsignedIntValue does: a negative count (and one past the 64-bit range) wraps
    // to 2^31 or more there, which no real count of this app comes near, so it shows 0.
    [[nodiscard]] static std::string count(std::uint32_t value);
    // A count that an answer gives as text; nothing for no text or an empty one, and a text
    // that is no number counts 0.
    [[nodiscard]] static std::string count(const std::optional<std::string>& text);

    // Whole mebibytes of a size in bytes, the fraction dropped, as a count.
    [[nodiscard]] static std::string megabytes(std::int64_t bytes);

    // The number that a text of an answer starts with ("65.5", "1e+300", "-1", "nan"), for
    // the functions above; 0 when there is no text or it starts with no number.
    [[nodiscard]] static double numberOf(const std::optional<std::string>& text);
};

}
