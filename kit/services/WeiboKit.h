#pragma once
// The Weibo kit, in place of the phone's Weibo interface: registration with the
// application key, its debug logging, whether the Weibo app is installed and its
// app-store address, an authorisation request and a message (share) request sent to the
// Weibo app with a user-information map that comes back with the answer, a profile
// request to Weibo's servers, logging out with a token, and the app's answers, which
// arrive as URLs that open this app ("wb<appkey>://response?...") and reach the delegate
// given with the URL.
//
// The Weibo app does not exist here: the stand-in reports it as not installed unless a
// test says otherwise, and then takes no request. Every call is recorded. Tests play the
// Weibo side with authorizationCallbackURL, shareCallbackURL and answerUserProfile. An
// answer reaches the delegate on the main thread after handleOpenURL has returned; one
// that answers no request sent is accepted and dropped. Main thread only.

#include "kit/services/KitCall.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A message shared to Weibo: its text and a picture's encoded bytes (may be empty).
struct WeiboMessage {
    std::string text;
    std::string imageData;
};

// The user's profile as Weibo's servers give it; a member Weibo did not send is none.
struct WeiboUser {
    std::optional<std::string> screenName;
    std::optional<std::string> gender; // "m", "f" or "n"
    std::optional<std::string> location;
    std::optional<std::string> profileImageUrl;
};

enum class WeiboResponseKind { Authorize, SendMessage };

// The Weibo app's answer. statusCode 0 is success, -1 the user cancelled. An
// authorisation carries the user id, the token and its expiry (seconds since 1970); every
// answer carries the user-information map of its request.
struct WeiboResponse {
    WeiboResponseKind kind = WeiboResponseKind::Authorize;
    int statusCode = 0;
    std::string userID;
    std::string accessToken;
    std::optional<double> expirationDate;
    std::map<std::string, std::string> requestUserInfo;
};

class WeiboKitDelegate {
public:
    virtual ~WeiboKitDelegate() = default;
    virtual void didReceiveWeiboResponse(const WeiboResponse& response) { (void)response; }
};

class WeiboKit {
public:
    static constexpr const char* kAppStoreURL = "http://itunes.apple.com/cn/app/id350962117";
    static constexpr int kSuccess = 0;
    static constexpr int kUserCancel = -1;
    static constexpr int kSentFail = -2;

    using UserInfo = std::map<std::string, std::string>;
    using ProfileCompletion = std::function<void(std::optional<WeiboUser>)>;

    static bool registerApp(const std::string& appKey);
    static void enableDebugMode(bool enabled);
    [[nodiscard]] static bool isWeiboAppInstalled();
    static void setWeiboAppInstalled(bool installed);

    // Send the requests to the Weibo app; false when it is not there.
    static bool sendAuthorizeRequest(
        const std::string& redirectURI, const std::string& scope, const UserInfo& userInfo);
    static bool sendMessageRequest(const WeiboMessage& message, const std::string& redirectURI,
        const std::string& scope, const std::string& accessToken, const UserInfo& userInfo);
    // Asks Weibo's servers for the user's profile; the completion runs on the main thread
    // with none when the request failed (at once without a user id or a token).
    static void requestUserProfile(
        const std::string& userID, const std::string& accessToken, ProfileCompletion completion);
    static void logOutWithToken(const std::string& accessToken);
    static bool handleOpenURL(const std::string& url, std::weak_ptr<WeiboKitDelegate> delegate);

    // "registerApp", "enableDebugMode", "sendAuthorizeRequest", "sendMessageRequest",
    // "requestUserProfile", "logOutWithToken", "handleOpenURL", oldest first.
    [[nodiscard]] static const std::vector<KitCall>& calls();
    // The messages the Weibo app took, oldest first.
    [[nodiscard]] static const std::vector<WeiboMessage>& sentMessages();
    static void reset();

    // The Weibo side, for tests: the answer to the oldest authorisation under way (its
    // expiry expiresIn seconds from now), the answer to the oldest message under way, and
    // the servers' answer (none: a failure) to every profile request under way.
    [[nodiscard]] static std::string authorizationCallbackURL(
        int statusCode, const std::string& userID, const std::string& accessToken, long long expiresIn);
    [[nodiscard]] static std::string shareCallbackURL(int statusCode);
    static std::size_t answerUserProfile(const std::optional<WeiboUser>& user);
    [[nodiscard]] static std::size_t pendingProfileRequests();
};

}
