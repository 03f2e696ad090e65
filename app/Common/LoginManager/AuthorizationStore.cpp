/*
 * Keeps one provider authorisation under three keys chosen by the caller. The id and the expiry go
 * to the standard user defaults, and the token goes to the keychain under the login manager's
 * service. save and read use the same three places, so read returns what was last saved, and
 * hasExpired judges the expiry that read returned.
 */
#include "AuthorizationStore.h"

#include "Common/LoginManager/LoginManager.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"

namespace zun {

AuthorizationStore::AuthorizationStore(std::string idKey, std::string tokenKey, std::string expiryKey)
    : m_idKey(std::move(idKey))
    , m_tokenKey(std::move(tokenKey))
    , m_expiryKey(std::move(expiryKey))
{
}

void AuthorizationStore::save(const std::optional<std::string>& id, const std::optional<std::string>& token,
    const std::optional<double>& expiry) const
{
    auto& defaults = kit::UserDefaults::standard();
    if (id)
        defaults.setString(m_idKey, *id);
    else
        defaults.removeObjectForKey(m_idKey);
    if (token)
        kit::Keychain::set(LoginManager::kKeychainService, m_tokenKey, *token);
    else
        kit::Keychain::remove(LoginManager::kKeychainService, m_tokenKey);
    if (expiry)
        defaults.setDate(m_expiryKey, *expiry);
    else
        defaults.removeObjectForKey(m_expiryKey);
}

void AuthorizationStore::read(
    std::optional<std::string>& id, std::optional<std::string>& token, std::optional<double>& expiry) const
{
    auto& defaults = kit::UserDefaults::standard();
    id = defaults.stringForKey(m_idKey);
    token = kit::Keychain::get(LoginManager::kKeychainService, m_tokenKey);
    expiry = defaults.dateForKey(m_expiryKey);
}

bool AuthorizationStore::hasExpired(const std::optional<double>& expiry)
{
    // An absent expiry counts as expired. A time exactly equal to the expiry is not yet expired,
    // because the comparison is strict.
    return !expiry || kit::Clock::current().now() > *expiry;
}

}
