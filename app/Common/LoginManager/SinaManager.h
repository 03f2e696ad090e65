#pragma once
// The Weibo account: starts the Weibo authorisation from the login button or from a share
// (or offers to install Weibo), keeps the authorisation (user id, access token, expiry)
// between launches, reads the user's Weibo profile and hands the Weibo login to the login
// manager, repeats a saved Weibo login at start-up, logs out, and shares messages to
// Weibo. It is the Weibo kit's delegate and the delegate of its install alert.

#include "kit/services/WeiboKit.h"
#include "kit/ui/AlertView.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {
class SharedFactory;
}

namespace zun {

class SinaManager final : public kit::WeiboKitDelegate,
                          public kit::AlertViewDelegate,
                          public std::enable_shared_from_this<SinaManager> {
public:
    [[nodiscard]] static SinaManager& sharedInstance();
    // Lets go of the shared manager, so that the next use makes a new one from the stored
    // authorisation of the current home (between tests in one process).
    static void resetSharedInstanceForTesting();

    [[nodiscard]] const std::optional<std::string>& sina_UserID() const { return m_sina_UserID; }
    [[nodiscard]] const std::optional<std::string>& sina_AccessToken() const { return m_sina_AccessToken; }
    // Seconds since 1970.
    [[nodiscard]] const std::optional<double>& sina_ExpirationDate() const { return m_sina_ExpirationDate; }

    // The login screen's Weibo button.
    void sinaLogin();
    // The saved Weibo login again, without asking Weibo anything.
    void sinaAutoLogin();
    void sinaLogout();
    // The share sheet's Weibo button.
    void shareToSina(const kit::WeiboMessage& message);

    // Starts an authorisation; the origin ("sinaLogin" or "sinaShare") comes back with
    // the answer and decides whether it logs in.
    void sinaAuthFrom(const std::string& origin);
    void getSina_UserInfo();
    // True when there is no expiry or it has passed; the authorisation is then forgotten
    // in memory.
    bool isSinaAuthorizeExpired();
    // Stores nothing for an expired authorisation.
    void saveSinaAuthorizInfo();
    void readSinaAuthorizInfo();
    void clearSinaAuthorizInfo();

    void didReceiveWeiboResponse(const kit::WeiboResponse& response) override;
    void clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;

private:
    friend class kit::SharedFactory;
    SinaManager() = default;

    std::optional<std::string> m_sina_UserID;
    std::optional<std::string> m_sina_AccessToken;
    std::optional<double> m_sina_ExpirationDate;
};

}
