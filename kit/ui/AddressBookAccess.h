#pragma once
// The permission to read the address book, in place of the phone's contacts prompt: the
// first request shows an alert that asks the user, the answer is remembered in the user
// defaults, and every later request gets that answer without a prompt. The completion runs
// on the background queue, as the phone's does on a thread of its choosing, so the caller
// can read the address book there.

#include <functional>
#include <string>

namespace kit {

enum class AddressBookAuthorization { NotDetermined, Denied, Authorized };

class AddressBookAccess {
public:
    [[nodiscard]] static AddressBookAuthorization authorizationStatus();
    static void setAuthorizationStatus(AddressBookAuthorization status);

    // Main thread only.
    static void requestAccess(std::function<void(bool granted)> completion);

    // The prompt names the app by the display name of the bundle's Info.plist (its bundle
    // name when it has none).
    [[nodiscard]] static std::string promptTitle();
    static constexpr const char* kDenyTitle = "不允许";
    static constexpr const char* kAllowTitle = "好";
};

}
