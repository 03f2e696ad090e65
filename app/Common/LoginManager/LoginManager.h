#pragma once
// The sign-in state of the app: whether a login through this manager succeeded and which
// kind it was (0 own account, 1 WeChat, 2 Weibo, 3 QQ), kept in the user defaults across
// starts, and the logout that forgets it. The logins themselves are added to this class
// by the login feature.

#include <cstdint>
#include <functional>

namespace zun {

class LoginManager {
public:
    static constexpr std::int32_t kLoginTypeAccount = 0;
    static constexpr std::int32_t kLoginTypeWeiXin = 1;
    static constexpr std::int32_t kLoginTypeSina = 2;
    static constexpr std::int32_t kLoginTypeQQ = 3;

    [[nodiscard]] static LoginManager& sharedInstance();

    [[nodiscard]] bool loginStatus() const { return m_loginStatus; }
    void setLoginStatus(bool value) { m_loginStatus = value; }
    [[nodiscard]] std::int32_t loginType() const { return m_loginType; }
    void setLoginType(std::int32_t value) { m_loginType = value; }

    // Forgets the saved login ("loginStatus" stored as false) and logs out of the QQ,
    // WeChat or Weibo account it was made with. Nothing happens while no login through
    // this manager is in force. "loginType" and "account" stay stored.
    void loginOut();

    // How a provider login is ended; the QQ, WeChat and Weibo account managers install
    // it when they are made. It receives the login kind (1, 2 or 3).
    using ProviderLogout = std::function<void(std::int32_t loginType)>;
    void setProviderLogout(ProviderLogout logout) { m_providerLogout = std::move(logout); }

private:
    LoginManager();

    bool m_loginStatus = false;
    std::int32_t m_loginType = kLoginTypeAccount;
    ProviderLogout m_providerLogout;
};

}
