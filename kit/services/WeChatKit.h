#pragma once
// The WeChat kit, in place of the phone's WeChat interface: registration with the
// application id, whether the WeChat app is installed and its app-store address, an
// authorisation request (scope and state) and share requests sent to the WeChat app, and
// the app's answers, which arrive as URLs that open this app and reach the delegate given
// with the URL as responses. Their scheme is the application id ("wx..." as WeChat gives
// them; "wx" is put before an id that lacks it).
//
// The WeChat app does not exist here: the stand-in reports it as not installed unless a
// test says otherwise, and then takes no request. Every call is recorded. Tests play the
// WeChat app's side with authorizationCallbackURL and shareCallbackURL. An answer reaches
// the delegate on the main thread after handleOpenURL has returned; one that answers no
// request sent (a foreign authorisation state included) is accepted and dropped. Main
// thread only.

#include "kit/services/KitCall.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

// A link shared to a WeChat chat (scene 0) or to the moments (scene 1).
struct WeChatShareRequest {
    int scene = 0;
    std::string title;
    std::string description;
    std::string url;
    std::string thumbData;
};

// The WeChat app's answer: to an authorisation (with the code and the request's state) or
// to a share. errCode 0 is success, -2 the user cancelled.
struct WeChatResponse {
    bool isAuthResponse = false;
    int errCode = 0;
    std::string code;
    std::string state;
};

class WeChatKitDelegate {
public:
    virtual ~WeChatKitDelegate() = default;
    virtual void onResp(const WeChatResponse& response) { (void)response; }
};

class WeChatKit {
public:
    static constexpr const char* kAppStoreURL = "http://itunes.apple.com/cn/app/id414478124";
    static constexpr int kSuccess = 0;
    static constexpr int kUserCancel = -2;
    static constexpr int kSentFail = -3;

    static bool registerApp(const std::string& appId);
    [[nodiscard]] static bool isWXAppInstalled();
    static void setWXAppInstalled(bool installed);

    // Sends the requests to the WeChat app; false when it is not there.
    static bool sendAuthRequest(const std::string& scope, const std::string& state);
    static bool sendShareRequest(const WeChatShareRequest& request);
    // Accepts the WeChat app's answers for the registered id ("wx<appid>://oauth?..." and
    // "wx<appid>://share?...").
    static bool handleOpenURL(const std::string& url, std::weak_ptr<WeChatKitDelegate> delegate);

    // "registerApp", "sendAuthRequest", "sendShareRequest", "handleOpenURL", oldest first.
    [[nodiscard]] static const std::vector<KitCall>& calls();
    // The share requests the WeChat app took, oldest first.
    [[nodiscard]] static const std::vector<WeChatShareRequest>& shareRequests();
    static void reset();

    // The WeChat app's side, for tests: the answer to the oldest authorisation under way
    // (with its state), and the answer to a share.
    [[nodiscard]] static std::string authorizationCallbackURL(int errCode, const std::string& code);
    [[nodiscard]] static std::string shareCallbackURL(int errCode);
};

}
