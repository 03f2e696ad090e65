#pragma once
// The QQ account: starts the QQ authorisation from the login button or from a share,
// keeps the authorisation (open id, access token, expiry) between launches, fetches the
// user's QQ profile and hands the QQ login to the login manager, repeats a saved QQ login
// at start-up, logs out of QQ, and shares video links to QQ Zone. It is the delegate of
// the QQ kit's authorisation object and of its share part.

#include "kit/services/QQApi.h"
#include "kit/services/QQAuthorization.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class SharedFactory;
}

namespace zun {

class QQManager final : public kit::QQSessionDelegate,
                        public kit::QQApiDelegate,
                        public std::enable_shared_from_this<QQManager> {
public:
    [[nodiscard]] static QQManager& sharedInstance();
    // Lets go of the shared manager, so that the next use makes a new one from the stored
    // authorisation of the current home (between tests in one process).
    static void resetSharedInstanceForTesting();

    // What started an authorisation: only one started by the login button logs in.
    enum class AuthOrigin { Login, Share };

    [[nodiscard]] const std::shared_ptr<kit::QQAuthorization>& tencentAuth() const { return m_tencentAuth; }
    [[nodiscard]] const std::optional<std::string>& tencent_OpenID() const { return m_tencent_OpenID; }
    [[nodiscard]] const std::optional<std::string>& tencent_AccessToken() const { return m_tencent_AccessToken; }
    // Seconds since 1970.
    [[nodiscard]] const std::optional<double>& tencent_ExpirationDate() const { return m_tencent_ExpirationDate; }

    // The login screen's QQ button.
    void qqLogin();
    // The saved QQ login again, without asking QQ anything.
    void qqAutoLogin();
    void qqLogout();
    // The share sheet's QQ Zone button.
    void shareToQQ(const kit::QQVideoLinkObject& content);

    // A new authorisation object asks for the permissions of the app.
    void qqAuth(AuthOrigin origin);
    // True when there is no expiry or it has passed; the authorisation is then forgotten
    // in memory (the store keeps it until the next save or clear).
    bool isTencentAuthorizeExpired();
    void saveTencentAuthorizInfo();
    void readTencentAuthorizInfo();
    void clearTencentAuthorizInfo();
    // The QQ app's answer to a send: anything but success asks for a new authorisation.
    void handleSendResult(int code);

    // The 22 permissions asked for, in their order.
    [[nodiscard]] static const std::vector<std::string>& permissions();

    // The QQ kit's callbacks.
    void tencentDidLogin() override;
    void getUserInfoResponse(const kit::QQUserInfoResponse& response) override;
    void tencentDidLogout() override;
    void onResp(const kit::QQShareResponse& response) override;

private:
    friend class kit::SharedFactory;
    QQManager() = default;

    std::shared_ptr<kit::QQAuthorization> m_tencentAuth;
    std::optional<std::string> m_tencent_OpenID;
    std::optional<std::string> m_tencent_AccessToken;
    std::optional<double> m_tencent_ExpirationDate;
    AuthOrigin m_authOrigin = AuthOrigin::Share;
};

}
