#include "kit/services/WeChatKit.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/services/CallbackURL.h"

#include <algorithm>
#include <deque>

namespace kit {

namespace {

constexpr const char* kAuthHost = "oauth";
constexpr const char* kShareHost = "share";

struct WeChatState {
    bool installed = false;
    std::string appId;
    std::vector<KitCall> calls;
    std::vector<WeChatShareRequest> shares;
    // The states of the authorisations under way, oldest first, and the shares under way.
    std::deque<std::string> authorizing;
    std::size_t pendingShares = 0;
};

WeChatState& state()
{
    static WeChatState shared;
    return shared;
}

// WeChat's application ids begin with "wx" and are the scheme themselves; any other id
// gets the prefix.
std::string scheme()
{
    auto const& appId = state().appId;
    return appId.starts_with("wx") ? appId : "wx" + appId;
}

}

bool WeChatKit::registerApp(const std::string& appId)
{
    state().calls.push_back({ "registerApp", { appId } });
    state().appId = appId;
    return !appId.empty();
}

bool WeChatKit::isWXAppInstalled()
{
    return state().installed;
}

void WeChatKit::setWXAppInstalled(bool installed)
{
    state().installed = installed;
}

bool WeChatKit::sendAuthRequest(const std::string& scope, const std::string& authState)
{
    state().calls.push_back({ "sendAuthRequest", { scope, authState } });
    if (!state().installed || state().appId.empty())
        return false;
    state().authorizing.push_back(authState);
    return true;
}

bool WeChatKit::sendShareRequest(const WeChatShareRequest& request)
{
    state().calls.push_back({ "sendShareRequest", { std::to_string(request.scene), request.title, request.url } });
    if (!state().installed || state().appId.empty())
        return false;
    state().shares.push_back(request);
    ++state().pendingShares;
    return true;
}

bool WeChatKit::handleOpenURL(const std::string& url, std::weak_ptr<WeChatKitDelegate> delegate)
{
    state().calls.push_back({ "handleOpenURL", { url } });
    auto parsed = CallbackURL::parse(url);
    if (!parsed || state().appId.empty() || parsed->scheme != scheme()
        || (parsed->host != kAuthHost && parsed->host != kShareHost))
        return false;
    WeChatResponse response;
    response.isAuthResponse = parsed->host == kAuthHost;
    response.errCode = static_cast<int>(parsed->number("errCode").value_or(kSentFail));
    if (response.isAuthResponse) {
        response.code = parsed->item("code").value_or("");
        response.state = parsed->item("state").value_or("");
        auto& authorizing = state().authorizing;
        auto found = std::find(authorizing.begin(), authorizing.end(), response.state);
        if (found == authorizing.end()) {
            log("wechat: an authorisation answer that no request awaits was dropped");
            return true;
        }
        authorizing.erase(found);
    } else {
        if (state().pendingShares == 0) {
            log("wechat: a share result that no share awaits was dropped");
            return true;
        }
        --state().pendingShares;
    }
    MainQueue::async([delegate = std::move(delegate), response] {
        if (auto target = delegate.lock())
            target->onResp(response);
    });
    return true;
}

const std::vector<KitCall>& WeChatKit::calls()
{
    return state().calls;
}

const std::vector<WeChatShareRequest>& WeChatKit::shareRequests()
{
    return state().shares;
}

void WeChatKit::reset()
{
    state() = WeChatState {};
}

std::string WeChatKit::authorizationCallbackURL(int errCode, const std::string& code)
{
    CallbackURL url { scheme(), kAuthHost, { { "errCode", std::to_string(errCode) } } };
    if (!state().authorizing.empty())
        url.items["state"] = state().authorizing.front();
    if (errCode == kSuccess)
        url.items["code"] = code;
    return url.text();
}

std::string WeChatKit::shareCallbackURL(int errCode)
{
    return CallbackURL { scheme(), kShareHost, { { "errCode", std::to_string(errCode) } } }.text();
}

}
