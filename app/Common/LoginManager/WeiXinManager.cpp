/*
 * Handles the WeChat login and reports WeChat share results. `weixinLogin` asks the WeChat app for
 * an authorisation code. `onResp` receives the code, marks a login as under way and calls
 * `getAccess_tokenWithCode`, which exchanges the code for a token and an open id and stores the
 * open id. `getWX_userInfo` then reads the profile and hands it to `ProviderLogin`. Each web
 * request captures `m_attempt`, and its answer is dropped if the count has changed since. That
 * happens whenever `setWxlogin(false)` runs, as it does on a logout or a failed step.
 */
#include "WeiXinManager.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/InstallAlert.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/ProviderLogin.h"
#include "Common/RequestTool/RequestTool.h"
#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/HttpClient.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

using json = nlohmann::json;

// The only persisted value: the constructor reads it, the token step writes it and logout removes
// it.
constexpr const char* kOpenIdKey = "wx_openid";

// Sends a GET to the WeChat web API; the transfer runs off the main thread and the
// completion gets the answer parsed on the main thread, or null without a JSON object.
// The address carries the application secret, so it is never written anywhere.
void getWeChatAPI(const std::string& pathAndQuery, std::function<void(const json&)> completion)
{
    // The address is the base URL from settings with the path and query appended.
    kit::HttpRequest request;
    request.url = kit::Settings::string("weChatApiBaseURL") + pathAndQuery;
    kit::HttpClient::shared().send(std::move(request), [completion = std::move(completion)](auto reply) {
        json answer;
        if (reply) {
            answer = kit::parseBoundedJson(reply->body);
            // An answer that parses but is not an object, such as a JSON array, reaches the
            // completion as null, the same as a failed transfer.
            if (!answer.is_object())
                answer = nullptr;
        }
        completion(answer);
    });
}

// Yields a value only for string members: for `{"openid": 5}` it returns nothing.
std::optional<std::string> textMember(const json& answer, const char* key)
{
    if (!answer.is_object())
        return std::nullopt;
    auto found = answer.find(key);
    if (found == answer.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::shared_ptr<WeiXinManager>& sharedWeiXinSlot()
{
    static std::shared_ptr<WeiXinManager> shared;
    return shared;
}

}

WeiXinManager& WeiXinManager::sharedInstance()
{
    // Held by a shared pointer so that the kit and the alerts can hold it weakly.
    auto& shared = sharedWeiXinSlot();
    // Nothing is read here; the constructor loads the stored open id.
    if (!shared)
        shared = kit::SharedFactory::make<WeiXinManager>();
    return *shared;
}

void WeiXinManager::resetSharedInstanceForTesting()
{
    sharedWeiXinSlot().reset();
}

WeiXinManager::WeiXinManager()
    : m_openId(kit::UserDefaults::standard().stringForKey(kOpenIdKey))
{
}

void WeiXinManager::setWxlogin(bool value)
{
    // Only turning the flag off starts a new count. Example: the token request captures 3, a
    // logout makes the count 4, and the answer then finds 3 != 4 and is ignored.
    if (!value)
        ++m_attempt;
    m_wxlogin = value;
}

void WeiXinManager::weixinLogin()
{
    if (kit::WeChatKit::isWXAppInstalled()) {
        kit::WeChatKit::sendAuthRequest("snsapi_userinfo", "123");
        return;
    }
    InstallAlert::show("您还没有微信,是否下载安装?", weak_from_this());
}

void WeiXinManager::clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex)
{
    InstallAlert::clicked(alertView, buttonIndex, kit::WeChatKit::kAppStoreURL);
}

void WeiXinManager::onResp(const kit::WeChatResponse& response)
{
    if (!response.isAuthResponse) {
        // The result of a share that the share sheet sent.
        if (response.errCode == kit::WeChatKit::kSuccess)
            CustomTools::showTipViewWithText("分享成功");
        else if (response.errCode != kit::WeChatKit::kUserCancel)
            CustomTools::showTipViewWithText("分享失败");
        return;
    }
    // Ignores a failed or cancelled authorisation, and any code that arrives while a login is
    // already under way.
    if (response.errCode != kit::WeChatKit::kSuccess || m_wxlogin)
        return;
    // Set before the request so that a repeated answer cannot start a second exchange.
    m_wxlogin = true;
    getAccess_tokenWithCode(response.code);
}

void WeiXinManager::endAttempt()
{
    setWxlogin(false);
}

void WeiXinManager::getAccess_tokenWithCode(const std::string& code)
{
    // Every value is escaped before it goes into the query.
    std::string query
        = "/sns/oauth2/access_token?appid=" + RequestTool::escapeQueryValue(kit::Settings::string("weChatAppId"))
        + "&secret=" + RequestTool::escapeQueryValue(kit::Settings::string("weChatAppSecret"))
        + "&code=" + RequestTool::escapeQueryValue(code) + "&grant_type=authorization_code";
    getWeChatAPI(query, [weak = weak_from_this(), attempt = m_attempt](const json& answer) {
        auto self = weak.lock();
        if (!self || self->m_attempt != attempt)
            return;
        auto token = textMember(answer, "access_token");
        auto openid = textMember(answer, "openid");
        // A missing token or open id ends the attempt, so the login button can start over.
        if (!token || !openid) {
            self->endAttempt();
            return;
        }
        self->m_access_token = token;
        self->m_openId = openid;
        kit::UserDefaults::standard().setString(kOpenIdKey, *openid);
        // The profile request uses the token and open id just set.
        self->getWX_userInfo();
    });
}

void WeiXinManager::getWX_userInfo()
{
    std::string query = "/sns/userinfo?access_token=" + RequestTool::escapeQueryValue(m_access_token.value_or(""))
        + "&openid=" + RequestTool::escapeQueryValue(m_openId.value_or(""));
    getWeChatAPI(query, [weak = weak_from_this(), attempt = m_attempt](const json& answer) {
        auto self = weak.lock();
        if (!self || self->m_attempt != attempt)
            return;
        json info = json::object();
        // The members are handed on as WeChat sent them: "sex" stays a number.
        for (const char* member : { "sex", "nickname", "city", "headimgurl", "province" }) {
            auto found = answer.is_object() ? answer.find(member) : answer.end();
            if (!answer.is_object() || found == answer.end()) {
                self->endAttempt();
                return;
            }
            info[member] = *found;
        }
        ProviderLogin::handOver(LoginManager::kLoginTypeWeiXin, "weixin", self->m_openId, info);
    });
}

void WeiXinManager::weixinAutoLogin()
{
    // Uses the open id from storage or from the last exchange, without any request.
    ProviderLogin::handOverSaved(LoginManager::kLoginTypeWeiXin, "weixin", m_openId);
}

void WeiXinManager::weixinLogout()
{
    // Bumps the count so that answers still in flight are ignored, then forgets the open id in
    // memory and in storage.
    setWxlogin(false);
    m_access_token.reset();
    m_openId.reset();
    kit::UserDefaults::standard().removeObjectForKey(kOpenIdKey);
}

}
