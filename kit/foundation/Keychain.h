#pragma once
// The keychain: secrets by service and account. Uses the Secret Service (libsecret) when
// one answers, else a file of mode 0600 under Library. Values are never logged.

#include <optional>
#include <string>

namespace kit {

class Keychain {
public:
    static bool set(const std::string& service, const std::string& account, const std::string& secret);
    [[nodiscard]] static std::optional<std::string> get(const std::string& service, const std::string& account);
    static bool remove(const std::string& service, const std::string& account);
};

}
