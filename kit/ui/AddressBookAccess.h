#pragma once
// The permission to read the address book, in place of the phone's contacts prompt: the
// first request shows an alert that asks the user, the answer is remembered in the user
// defaults, and every later request gets that answer without a prompt. The completion runs
// on the background queue, as the phone's does on a thread of its choosing, so the caller
// can read the address book there.

#include <functional>

namespace kit {

enum class AddressBookAuthorization { NotDetermined, Denied, Authorized };

class AddressBookAccess {
public:
    [[nodiscard]] static AddressBookAuthorization authorizationStatus();
    static void setAuthorizationStatus(AddressBookAuthorization status);

    // Main thread only.
    static void requestAccess(std::function<void(bool granted)> completion);

    static constexpr const char* kPromptTitle = "“zun”想访问您的通讯录";
    static constexpr const char* kDenyTitle = "不允许";
    static constexpr const char* kAllowTitle = "好";
};

}
