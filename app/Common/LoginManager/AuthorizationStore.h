#pragma once
// Where a QQ or Weibo authorisation is kept between launches: the user's provider id and
// the expiry date in the user defaults, the access token in the keychain (service
// "com.tarlimo.zuno", the key as account name). Writing an absent value removes it.

#include <optional>
#include <string>

namespace zun {

class AuthorizationStore {
public:
    AuthorizationStore(std::string idKey, std::string tokenKey, std::string expiryKey);

    void save(const std::optional<std::string>& id, const std::optional<std::string>& token,
        const std::optional<double>& expiry) const;
    void read(std::optional<std::string>& id, std::optional<std::string>& token, std::optional<double>& expiry) const;

    // True when there is no expiry date or the current time is later than it.
    [[nodiscard]] static bool hasExpired(const std::optional<double>& expiry);

private:
    std::string m_idKey;
    std::string m_tokenKey;
    std::string m_expiryKey;
};

}
