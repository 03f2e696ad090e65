/*
 * Keeps one process-wide record of Weibo registration, the installed flag, every call, the
 * messages taken and the requests awaiting answers. Authorisation and message sends log the call
 * with their user-information pairs, then succeed only when canSend holds, queuing the map so the
 * answer can return it. handleOpenURL pairs a response URL with the oldest request of its kind and
 * posts the result to the delegate on the main queue. Profile requests hold their completions
 * until answerUserProfile delivers one result to all of them.
 */
#include "kit/services/WeiboKit.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/services/CallbackURL.h"

#include <deque>

namespace kit {

namespace {

constexpr const char* kResponseHost = "response";

struct WeiboState {
    bool installed = false;
    std::string appKey;
    std::vector<KitCall> calls;
    std::vector<WeiboMessage> messages;
    // The user-information maps of the requests under way, oldest first.
    std::deque<WeiboKit::UserInfo> authorizing;
    // Answers of each kind settle requests strictly oldest first, whatever the URL carries.
    std::deque<WeiboKit::UserInfo> sharing;
    // Completions waiting for answerUserProfile; reset drops them without calling them.
    std::vector<WeiboKit::ProfileCompletion> profiles;
};

WeiboState& weiboState()
{
    static WeiboState shared;
    return shared;
}

std::string weiboScheme()
{
    // Unlike WeChat's scheme, the key is always prefixed: the key "123" gives "wb123".
    return "wb" + weiboState().appKey;
}

bool canSend()
{
    return weiboState().installed && !weiboState().appKey.empty();
}

}

bool WeiboKit::registerApp(const std::string& appKey)
{
    weiboState().calls.push_back({ "registerApp", { appKey } });
    weiboState().appKey = appKey;
    return !appKey.empty();
}

void WeiboKit::enableDebugMode(bool enabled)
{
    weiboState().calls.push_back({ "enableDebugMode", { enabled ? "true" : "false" } });
}

bool WeiboKit::isWeiboAppInstalled()
{
    return weiboState().installed;
}

void WeiboKit::setWeiboAppInstalled(bool installed)
{
    weiboState().installed = installed;
}

bool WeiboKit::sendAuthorizeRequest(const std::string& redirectURI, const std::string& scope, const UserInfo& userInfo)
{
    KitCall call { "sendAuthorizeRequest", { redirectURI, scope } };
    // The map iterates in key order, so {b:2, a:1} logs "a=1" then "b=2" after the redirect URI
    // and scope.
    for (auto const& [key, value] : userInfo)
        call.values.push_back(key + "=" + value);
    weiboState().calls.push_back(std::move(call));
    if (!canSend())
        return false;
    weiboState().authorizing.push_back(userInfo);
    return true;
}

bool WeiboKit::sendMessageRequest(const WeiboMessage& message, const std::string& redirectURI, const std::string& scope,
    const std::string& accessToken, const UserInfo& userInfo)
{
    KitCall call { "sendMessageRequest", { message.text, redirectURI, scope, accessToken } };
    for (auto const& [key, value] : userInfo)
        call.values.push_back(key + "=" + value);
    weiboState().calls.push_back(std::move(call));
    if (!canSend())
        return false;
    weiboState().messages.push_back(message);
    weiboState().sharing.push_back(userInfo);
    return true;
}

void WeiboKit::requestUserProfile(
    const std::string& userID, const std::string& accessToken, ProfileCompletion completion)
{
    weiboState().calls.push_back({ "requestUserProfile", { userID, accessToken } });
    // Without an id or a token the request is not stored: its completion gets none on a later
    // main-queue turn, never inside this call.
    if (userID.empty() || accessToken.empty()) {
        MainQueue::async([completion = std::move(completion)] {
            if (completion)
                completion(std::nullopt);
        });
        return;
    }
    weiboState().profiles.push_back(std::move(completion));
}

void WeiboKit::logOutWithToken(const std::string& accessToken)
{
    weiboState().calls.push_back({ "logOutWithToken", { accessToken } });
}

bool WeiboKit::handleOpenURL(const std::string& url, std::weak_ptr<WeiboKitDelegate> delegate)
{
    weiboState().calls.push_back({ "handleOpenURL", { url } });
    auto parsed = CallbackURL::parse(url);
    if (!parsed || weiboState().appKey.empty() || parsed->scheme != weiboScheme() || parsed->host != kResponseHost)
        return false;
    auto kind = parsed->item("kind");
    // A missing kind compares unequal to both, so such a URL is refused.
    if (kind != "auth" && kind != "share")
        return false;
    WeiboResponse response;
    response.kind = kind == "auth" ? WeiboResponseKind::Authorize : WeiboResponseKind::SendMessage;
    // A missing statusCode counts as a failed send, -2.
    response.statusCode = static_cast<int>(parsed->number("statusCode").value_or(kSentFail));
    auto& waiting = response.kind == WeiboResponseKind::Authorize ? weiboState().authorizing : weiboState().sharing;
    if (waiting.empty()) {
        log("weibo: an answer that no request awaits was dropped");
        return true;
    }
    // The oldest waiting request of this kind gets the answer, whatever its status.
    response.requestUserInfo = waiting.front();
    waiting.pop_front();
    if (response.kind == WeiboResponseKind::Authorize && response.statusCode == kSuccess) {
        response.userID = parsed->item("uid").value_or("");
        response.accessToken = parsed->item("access_token").value_or("");
        // For example now 1000 and expires_in 7200 give an expiry of 8200; without expires_in the
        // expiry stays none.
        if (auto expiresIn = parsed->number("expires_in"))
            response.expirationDate = Clock::current().now() + static_cast<double>(*expiresIn);
    }
    MainQueue::async([delegate = std::move(delegate), response] {
        if (auto target = delegate.lock())
            target->didReceiveWeiboResponse(response);
    });
    return true;
}

const std::vector<KitCall>& WeiboKit::calls()
{
    return weiboState().calls;
}

const std::vector<WeiboMessage>& WeiboKit::sentMessages()
{
    return weiboState().messages;
}

void WeiboKit::reset()
{
    // This also marks the app uninstalled and clears the key, so sends fail until both are set
    // again.
    weiboState() = WeiboState {};
}

std::string WeiboKit::authorizationCallbackURL(
    int statusCode, const std::string& userID, const std::string& accessToken, long long expiresIn)
{
    CallbackURL url { weiboScheme(), kResponseHost,
        { { "kind", "auth" }, { "statusCode", std::to_string(statusCode) } } };
    if (statusCode == kSuccess) {
        url.items["uid"] = userID;
        url.items["access_token"] = accessToken;
        url.items["expires_in"] = std::to_string(expiresIn);
    }
    return url.text();
}

std::string WeiboKit::shareCallbackURL(int statusCode)
{
    return CallbackURL {
        weiboScheme(), kResponseHost, { { "kind", "share" }, { "statusCode", std::to_string(statusCode) } }
    }.text();
}

std::size_t WeiboKit::answerUserProfile(const std::optional<WeiboUser>& user)
{
    // Taking the list out before posting means completions that ask for a profile again are queued
    // for the next answer; clear makes the moved-from vector definitely empty.
    auto pending = std::move(weiboState().profiles);
    weiboState().profiles.clear();
    for (auto& completion : pending)
        MainQueue::async([completion = std::move(completion), user] {
            if (completion)
                completion(user);
        });
    // The count is of completions posted, none of which has run yet.
    return pending.size();
}

std::size_t WeiboKit::pendingProfileRequests()
{
    return weiboState().profiles.size();
}

}
