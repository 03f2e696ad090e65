/*
 * Turns numbers that answers give into label text; each is clamped while still a double or a wide
 * integer, so no cast or format overflows. Text counts parse through numberOf, then double and
 * unsigned counts go through the integral count template.
 */
#include "Common/ShownNumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace zun {

std::string ShownNumber::duration(double seconds)
{
    // Compared as doubles before any conversion: a cast of 1e300 to an integer is undefined.
    std::int64_t whole = 0;
    // NaN fails every comparison, so it is caught here before the casts below.
    if (std::isnan(seconds) || seconds <= 0)
        whole = 0;
    else if (seconds >= static_cast<double>(kLongestSeconds))
        whole = kLongestSeconds;
    else
        whole = static_cast<std::int64_t>(seconds);
    char text[48];
    // 61.7 seconds gives whole 61 and "01:01"; the cap 59999 gives "999:59".
    std::snprintf(
        text, sizeof text, "%02lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
    return text;
}

std::string ShownNumber::count(double value)
{
    // Written as !(value > 0) so that NaN also reads "0".
    if (!(value > 0))
        return "0";
    // Compared as a double first, so the cast below always fits 64 bits.
    if (value >= static_cast<double>(kMostCount + 1))
        return kMoreText;
    return count(static_cast<std::int64_t>(value));
}

std::string ShownNumber::count(std::uint32_t value)
{
    // A wrapped -1 arrives as 4294967295 and shows "0".
    if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return "0";
    return count(static_cast<std::int64_t>(value));
}

std::string ShownNumber::count(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return {};
    return count(numberOf(text));
}

std::string ShownNumber::megabytes(std::int64_t bytes)
{
    // 1572864 bytes gives 1; a negative size shows "0".
    return count(bytes / (1024 * 1024));
}

double ShownNumber::numberOf(const std::optional<std::string>& given)
{
    std::string_view text = given ? std::string_view(*given) : std::string_view();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Past the range of a double: as large as a number can be, or as close to 0 when
        // its exponent is negative.
        std::string_view number(text.data(), static_cast<std::size_t>(end - text.data()));
        auto exponent = number.find_first_of("eE");
        // "1e-400" reads 0, while "1e400" reads infinity, which count(double) shows as kMoreText.
        if (exponent != std::string_view::npos && number.substr(exponent + 1).starts_with('-'))
            return 0;
        return number.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();
    }
    // Text such as "abc" that starts with no number reads 0.
    return error == std::errc() ? value : 0;
}

}
