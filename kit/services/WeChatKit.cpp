/*
 * Keeps one process-wide record of WeChat registration, the installed flag, every call and the
 * requests awaiting answers. Sends log the call, then succeed only when the app is marked
 * installed and an id is registered, remembering each authorisation state and counting shares.
 * handleOpenURL pairs an answer URL of the id's scheme with a remembered request and posts the
 * response to the delegate on the main queue. The callback-URL builders read the same state to
 * produce such answers.
 */
#include "kit/services/WeChatKit.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/services/CallbackURL.h"

#include <algorithm>
#include <deque>

namespace kit {

namespace {

constexpr const char* kWeChatAuthHost = "oauth";
constexpr const char* kWeChatShareHost = "share";

struct WeChatState {
    bool installed = false;
    std::string appId;
    std::vector<KitCall> calls;
    std::vector<WeChatShareRequest> shares;
    // The states of the authorisations under way, oldest first, and the shares under way.
    std::deque<std::string> authorizing;
    // Shares are only counted, not matched by content: any share answer settles one of them.
    std::size_t pendingShares = 0;
};

WeChatState& weChatState()
{
    static WeChatState shared;
    return shared;
}

// WeChat's application ids begin with "wx" and are the scheme themselves; any other id
// gets the prefix.
std::string scheme()
{
    auto const& appId = weChatState().appId;
    // For example the id "123" gives "wx123", and "wxabc" stays "wxabc".
    return appId.starts_with("wx") ? appId : "wx" + appId;
}

}

bool WeChatKit::registerApp(const std::string& appId)
{
    // The call is logged and the id stored even when it is empty; that returns false and leaves
    // sends and handleOpenURL refusing.
    weChatState().calls.push_back({ "registerApp", { appId } });
    weChatState().appId = appId;
    return !appId.empty();
}

bool WeChatKit::isWXAppInstalled()
{
    return weChatState().installed;
}

void WeChatKit::setWXAppInstalled(bool installed)
{
    weChatState().installed = installed;
}

bool WeChatKit::sendAuthRequest(const std::string& scope, const std::string& authState)
{
    weChatState().calls.push_back({ "sendAuthRequest", { scope, authState } });
    if (!weChatState().installed || weChatState().appId.empty())
        return false;
    weChatState().authorizing.push_back(authState);
    return true;
}

bool WeChatKit::sendShareRequest(const WeChatShareRequest& request)
{
    weChatState().calls.push_back(
        { "sendShareRequest", { std::to_string(request.scene), request.title, request.url } });
    if (!weChatState().installed || weChatState().appId.empty())
        return false;
    weChatState().shares.push_back(request);
    ++weChatState().pendingShares;
    return true;
}

bool WeChatKit::handleOpenURL(const std::string& url, std::weak_ptr<WeChatKitDelegate> delegate)
{
    weChatState().calls.push_back({ "handleOpenURL", { url } });
    auto parsed = CallbackURL::parse(url);
    if (!parsed || weChatState().appId.empty() || parsed->scheme != scheme()
        || (parsed->host != kWeChatAuthHost && parsed->host != kWeChatShareHost))
        return false;
    WeChatResponse response;
    response.isAuthResponse = parsed->host == kWeChatAuthHost;
    // An answer without errCode counts as a failed send, -3.
    response.errCode = static_cast<int>(parsed->number("errCode").value_or(kSentFail));
    if (response.isAuthResponse) {
        response.code = parsed->item("code").value_or("");
        response.state = parsed->item("state").value_or("");
        auto& authorizing = weChatState().authorizing;
        // The state is sought anywhere in the queue, so answers may come back out of order; with
        // duplicate states each answer removes the oldest match.
        auto found = std::find(authorizing.begin(), authorizing.end(), response.state);
        if (found == authorizing.end()) {
            log("wechat: an authorisation answer that no request awaits was dropped");
            // Returning true still tells the caller the URL was WeChat's; only the delivery is
            // skipped.
            return true;
        }
        authorizing.erase(found);
    } else {
        if (weChatState().pendingShares == 0) {
            log("wechat: a share result that no share awaits was dropped");
            return true;
        }
        --weChatState().pendingShares;
    }
    // The response is copied into the task and the delegate is held weakly, so a delegate gone
    // before the task runs hears nothing.
    MainQueue::async([delegate = std::move(delegate), response] {
        if (auto target = delegate.lock())
            target->onResp(response);
    });
    return true;
}

const std::vector<KitCall>& WeChatKit::calls()
{
    return weChatState().calls;
}

const std::vector<WeChatShareRequest>& WeChatKit::shareRequests()
{
    return weChatState().shares;
}

void WeChatKit::reset()
{
    // This also marks the app uninstalled again and forgets every pending request.
    weChatState() = WeChatState {};
}

std::string WeChatKit::authorizationCallbackURL(int errCode, const std::string& code)
{
    CallbackURL url { scheme(), kWeChatAuthHost, { { "errCode", std::to_string(errCode) } } };
    // With nothing under way the URL carries no state, and handleOpenURL then drops it.
    if (!weChatState().authorizing.empty())
        url.items["state"] = weChatState().authorizing.front();
    // A code is added only on success; for example errCode -2 yields just errCode and state.
    if (errCode == kSuccess)
        url.items["code"] = code;
    return url.text();
}

std::string WeChatKit::shareCallbackURL(int errCode)
{
    return CallbackURL { scheme(), kWeChatShareHost, { { "errCode", std::to_string(errCode) } } }.text();
}

}
