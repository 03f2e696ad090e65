#pragma once
// The one rule for the user id that an answer makes the signed-in user's: the sign-in's
// answers (own account and the QQ, WeChat and Weibo logins) and the registration's.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace zun {

struct UserId {
    // The id as it goes into requests and the channel's login: decimal digits.
    std::string text;
    std::uint64_t value = 0;
};

// The user id that a value of an answer names: a positive decimal integer of at most 63
// bits, written as a JSON integer or as a text of digits only. Anything else (true, a
// fraction, a sign, blanks, zero, a number too large, any other character) names nobody,
// and the answer that carries it signs nobody in: the id goes into addresses, forms and
// the channel's login, where "1" read from true or "../x" would act for someone else.
[[nodiscard]] std::optional<UserId> userIdOf(const nlohmann::json& value);

}
