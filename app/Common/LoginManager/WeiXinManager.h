#pragma once
// The WeChat account: asks the WeChat app for an authorisation code when the login button
// is pressed (or offers to install WeChat), exchanges the code for a token and reads the
// user's profile through the WeChat open-platform web API, hands the WeChat login to the
// login manager, repeats a saved WeChat login at start-up, logs out, and shows the results
// of the WeChat shares that the share sheet sends. It is the WeChat kit's delegate and the
// delegate of its install alert. Only the open id outlives the process.

#include "kit/services/WeChatKit.h"
#include "kit/ui/AlertView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class SharedFactory;
}

namespace zun {

class WeiXinManager final : public kit::WeChatKitDelegate,
                            public kit::AlertViewDelegate,
                            public std::enable_shared_from_this<WeiXinManager> {
public:
    [[nodiscard]] static WeiXinManager& sharedInstance();
    // Lets go of the shared manager, so that the next use makes a new one from the stored
    // authorisation of the current home (between tests in one process).
    static void resetSharedInstanceForTesting();

    // An authorisation code of WeChat is being used for a login.
    [[nodiscard]] bool wxlogin() const { return m_wxlogin; }
    void setWxlogin(bool value);
    [[nodiscard]] const std::optional<std::string>& access_token() const { return m_access_token; }
    [[nodiscard]] const std::optional<std::string>& openId() const { return m_openId; }

    // The login screen's WeChat button.
    void weixinLogin();
    // The saved WeChat login again, without asking WeChat anything.
    void weixinAutoLogin();
    void weixinLogout();

    // The two requests to the WeChat web API; each answer is read on the main thread.
    void getAccess_tokenWithCode(const std::string& code);
    void getWX_userInfo();

    void onResp(const kit::WeChatResponse& response) override;
    void clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;

private:
    friend class kit::SharedFactory;
    WeiXinManager();
    // Ends a login attempt quietly.
    void endAttempt();

    bool m_wxlogin = false;
    std::optional<std::string> m_access_token;
    std::optional<std::string> m_openId;
    // Counts the attempts, so that the answer of an attempt that has ended (by a logout or
    // a refused login) is not used.
    std::uint64_t m_attempt = 0;
};

}
