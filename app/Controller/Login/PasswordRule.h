#pragma once
// The length rule of an own-account password that the login, the recovery and the change
// share: 6 to 18 characters, counted as the phone counts them (UTF-16 units). The login
// accepts what the recovery and the change may set, so that no user can set a password
// that he cannot log in with. The registration keeps its own, narrower rule (6 to 12).

#include "kit/foundation/Text.h"

#include <cstddef>
#include <string_view>

namespace zun {

struct PasswordRule {
    static constexpr std::size_t kMinimum = 6;
    static constexpr std::size_t kMaximum = 18;
    static constexpr const char* kLengthMessage = "请输入6-18位密码";

    [[nodiscard]] static bool acceptsNewPassword(std::string_view password)
    {
        auto length = kit::utf16Length(password);
        return length >= kMinimum && length <= kMaximum;
    }
};

}
