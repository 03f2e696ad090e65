/*
 * Turns a JSON value into a user id, or into none, by the rule declared in UserId.h, and gives the
 * id's text without leading zeros.
 */
#include "Model/Login/UserId.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The largest signed 64-bit value, so every accepted id also fits an int64.
constexpr std::uint64_t kLargestId = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

}

std::optional<UserId> userIdOf(const nlohmann::json& value)
{
    std::uint64_t number = 0;
    if (value.is_number_unsigned()) {
        number = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        auto signedNumber = value.get<std::int64_t>();
        // Zero and negatives fail here; unsigned numbers were taken by the branch above.
        if (signedNumber <= 0)
            return std::nullopt;
        number = static_cast<std::uint64_t>(signedNumber);
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Only digits pass, so "+5", " 5" and "-1" fail before from_chars sees them.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // Too many digits for 64 bits give an error here rather than a wrapped value.
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // E.g. "0042" reads as 42 and passes, with text "42"; 9223372036854775808 is above kLargestId
    // and fails.
    if (number == 0 || number > kLargestId)
        return std::nullopt;
    // Leading zeros are dropped, so that one user has one id in every request.
    return UserId { std::to_string(number), number };
}

}
