/*
 * Reads numbers out of JSON values of any kind. The lenient readers always give a number.
 * jsonInteger saturates at the 64-bit bounds and truncates fractions, jsonInt32 clamps its result
 * again, and jsonDouble keeps fractions. All of them read booleans as 1 and 0, pass strings to
 * leadingInteger or leadingDouble, and give 0 for every other kind. jsonStrictInteger instead
 * gives none unless the value is exactly an integer that fits, with no saturation or rounding.
 */
#include "kit/foundation/JsonNumber.h"

#include "kit/foundation/Text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace kit {

namespace {

constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
// 2^63, the first double above every 64-bit integer; converting a double at or beyond it
// (or below its negative) would be undefined.
constexpr double kTwoTo63 = 9223372036854775808.0;
// The largest magnitude that the strict form takes from a real number.
constexpr double kStrictRealLimit = 9.0e15;

}

std::int64_t jsonInteger(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        auto v = value.get<std::uint64_t>();
        // An unsigned value above INT64_MAX takes that bound rather than wrapping, so 2^64-1 gives
        // INT64_MAX.
        return v > static_cast<std::uint64_t>(kInt64Max) ? kInt64Max : static_cast<std::int64_t>(v);
    }
    case nlohmann::json::value_t::number_float: {
        double v = value.get<double>();
        // NaN has no nearest integer and reads as 0; the infinities fall to the two bounds below.
        if (std::isnan(v))
            return 0;
        if (v >= kTwoTo63)
            return kInt64Max;
        // -2^63 itself is in range and converts exactly; the cast truncates toward zero, so 2.9
        // gives 2 and -2.9 gives -2.
        if (v < -kTwoTo63)
            return kInt64Min;
        return static_cast<std::int64_t>(v);
    }
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::string:
        return leadingInteger(value.get_ref<const std::string&>());
    default:
        return 0;
    }
}

std::int32_t jsonInt32(const nlohmann::json& value)
{
    auto v = jsonInteger(value);
    // The clamp comes after the 64-bit reading, so 3e9 gives INT32_MAX rather than a wrapped
    // value.
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::uint32_t jsonUInt32(const nlohmann::json& value)
{
    return static_cast<std::uint32_t>(jsonInteger(value));
}

double jsonDouble(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::string:
        return leadingDouble(value.get_ref<const std::string&>());
    default:
        return 0;
    }
}

std::optional<std::int64_t> jsonStrictInteger(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
        return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(kInt64Max))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    case nlohmann::json::value_t::number_float: {
        double v = value.get<double>();
        // A real number counts only when it is finite, whole and within kStrictRealLimit: 3.0
        // gives 3, while 2.5 and 1e16 give none.
        if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) > kStrictRealLimit)
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    case nlohmann::json::value_t::string: {
        // from_chars takes a minus but no plus, no blanks and no fraction, and reports a
        // value out of range rather than saturating it: exactly the strict rule.
        const auto& text = value.get_ref<const std::string&>();
        std::int64_t number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // Checking `end` refuses trailing text, so "12abc" and "4.2" give none, while "-42" gives
        // -42.
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return number;
    }
    default:
        // Booleans, null, arrays and objects are never integers here.
        return std::nullopt;
    }
}

}
