/*
 * Drives QQ authorisation, QQ login and QZone sharing. On first use the shared instance reads the
 * stored openid, token and expiry. qqAuth records whether a login or a share started it and then
 * authorises through the kit. tencentDidLogin saves the credentials and, only for a login, asks
 * for the profile, which getUserInfoResponse hands to the login manager. Logout and expiry clear
 * the credentials, and a share with expired credentials or a failed send starts a new
 * authorisation for sharing.
 */
#include "QQManager.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/AuthorizationStore.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/ProviderLogin.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedFactory.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

const AuthorizationStore& store()
{
    // The settings keys under which the openid, the access token and the expiry date are kept.
    static const AuthorizationStore stored("qq_openid", "qq_accessToken", "qq_expireDate");
    return stored;
}

// QQ's share result text as a whole number; none for anything else.
std::optional<long long> resultCode(const std::string& text)
{
    long long value = 0;
    // Only a text that parses to its very end counts: "-4" gives -4, while "", "0 " and "12a" give
    // none.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::shared_ptr<QQManager>& sharedQQSlot()
{
    static std::shared_ptr<QQManager> shared;
    return shared;
}

}

QQManager& QQManager::sharedInstance()
{
    // Held by a shared pointer so that the kit and the alerts can hold it weakly.
    auto& shared = sharedQQSlot();
    if (!shared) {
        shared = kit::SharedFactory::make<QQManager>();
        // The saved credentials are loaded once, at creation, so qqAutoLogin can use a stored
        // openid without a new authorisation.
        shared->readTencentAuthorizInfo();
    }
    return *shared;
}

void QQManager::resetSharedInstanceForTesting()
{
    sharedQQSlot().reset();
}

const std::vector<std::string>& QQManager::permissions()
{
    static const std::vector<std::string> list { "get_user_info", "get_simple_userinfo", "add_album", "add_idol",
        "add_one_blog", "add_pic_t", "add_share", "add_topic", "check_page_fans", "del_idol", "del_t", "get_fanslist",
        "get_idollist", "get_info", "get_other_info", "get_repost_list", "list_album", "upload_pic", "get_vip_info",
        "get_vip_rich_info", "get_intimate_friends_weibo", "match_nick_tips_weibo" };
    return list;
}

void QQManager::qqLogin()
{
    qqAuth(AuthOrigin::Login);
}

void QQManager::qqAuth(AuthOrigin origin)
{
    m_authOrigin = origin;
    // Any earlier authorisation object is replaced by the new one.
    m_tencentAuth = kit::QQAuthorization::create(kit::Settings::string("qqAppId"), weak_from_this());
    m_tencentAuth->authorize(permissions(), false);
}

void QQManager::tencentDidLogin()
{
    // A callback that arrives after logout or expiry has dropped the authorisation object is
    // ignored.
    if (!m_tencentAuth)
        return;
    m_tencent_OpenID = m_tencentAuth->openId();
    m_tencent_AccessToken = m_tencentAuth->accessToken();
    m_tencent_ExpirationDate = m_tencentAuth->expirationDate();
    saveTencentAuthorizInfo();
    // Whether to log in follows what started this authorisation, not the login manager's
    // status, which can be stale: an authorisation renewed for a QQ Zone share must
    // never switch the signed-in account.
    if (m_authOrigin == AuthOrigin::Login)
        m_tencentAuth->getUserInfo();
}

void QQManager::getUserInfoResponse(const kit::QQUserInfoResponse& response)
{
    auto const& profile = response.jsonResponse;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = profile.find(key);
        return found == profile.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    auto gender = text("gender");
    auto nickname = text("nickname");
    auto city = text("city");
    auto head = text("figureurl_2");
    auto province = text("province");
    // If any one of the five members is missing, no login form is sent and the login goes no
    // further.
    if (!gender || !nickname || !city || !head || !province)
        return;
    // Only "男" maps to "1"; every other gender text maps to "0".
    nlohmann::json info { { "sex", *gender == "男" ? "1" : "0" }, { "nickname", *nickname }, { "city", *city },
        { "headimgurl", *head }, { "province", *province } };
    ProviderLogin::handOver(LoginManager::kLoginTypeQQ, "qq", m_tencent_OpenID, info);
}

void QQManager::qqAutoLogin()
{
    // Uses the openid read from the store; if there is none, the form is sent without one.
    ProviderLogin::handOverSaved(LoginManager::kLoginTypeQQ, "qq", m_tencent_OpenID);
}

void QQManager::qqLogout()
{
    // The stored credentials are cleared at once, whether or not the kit reports the logout;
    // tencentDidLogout then clears them again.
    if (m_tencentAuth)
        m_tencentAuth->logout(weak_from_this());
    clearTencentAuthorizInfo();
}

void QQManager::tencentDidLogout()
{
    clearTencentAuthorizInfo();
}

bool QQManager::isTencentAuthorizeExpired()
{
    // On expiry the credentials are dropped from memory only; the stored copy stays until the next
    // save.
    if (!AuthorizationStore::hasExpired(m_tencent_ExpirationDate))
        return false;
    m_tencent_OpenID.reset();
    m_tencent_AccessToken.reset();
    m_tencent_ExpirationDate.reset();
    m_tencentAuth.reset();
    return true;
}

void QQManager::saveTencentAuthorizInfo()
{
    store().save(m_tencent_OpenID, m_tencent_AccessToken, m_tencent_ExpirationDate);
}

void QQManager::readTencentAuthorizInfo()
{
    store().read(m_tencent_OpenID, m_tencent_AccessToken, m_tencent_ExpirationDate);
}

void QQManager::clearTencentAuthorizInfo()
{
    m_tencent_OpenID.reset();
    m_tencent_AccessToken.reset();
    m_tencent_ExpirationDate.reset();
    m_tencentAuth.reset();
    // Saving the cleared values overwrites the stored login, so the next start reads none.
    saveTencentAuthorizInfo();
}

void QQManager::shareToQQ(const kit::QQVideoLinkObject& content)
{
    if (isTencentAuthorizeExpired()) {
        qqAuth(AuthOrigin::Share);
        return;
    }
    handleSendResult(kit::QQApi::sendToQZone(content));
}

void QQManager::handleSendResult(int code)
{
    // Every code other than success authorises again for sharing, so the resulting tencentDidLogin
    // never signs in.
    if (code != kit::QQApi::kSendSuccess)
        qqAuth(AuthOrigin::Share);
}

void QQManager::onResp(const kit::QQShareResponse& response)
{
    auto result = resultCode(response.result);
    // A result of 0 shows the success tip and -4 shows no tip; any other value, including text
    // that does not parse, shows the failure tip.
    if (result == 0)
        CustomTools::showTipViewWithText("分享成功");
    else if (result != -4)
        CustomTools::showTipViewWithText("分享失败");
}

}
