/*
 * Handles the Weibo login and Weibo shares. `sharedInstance` builds one manager through
 * `SharedFactory` and loads the stored user id, token and expiry into memory. `sinaAuthFrom` sends
 * an authorisation request tagged with its origin. The kit's answer arrives in
 * `didReceiveWeiboResponse`, which saves the new authorisation. Only a login-origin answer then
 * fetches the profile in `getSina_UserInfo` and hands it to `ProviderLogin`. A share first checks
 * the expiry; when it has passed, a share-origin authorisation is started instead and the message
 * is not kept.
 */
#include "SinaManager.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/AuthorizationStore.h"
#include "Common/LoginManager/InstallAlert.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/ProviderLogin.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/SharedFactory.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The origin travels in the request's user info and comes back in `response.requestUserInfo`,
// where only `kFromLogin` leads to a login.
constexpr const char* kOriginKey = "SSO_From";
constexpr const char* kFromLogin = "sinaLogin";
constexpr const char* kFromShare = "sinaShare";
constexpr const char* kScope = "all";

const AuthorizationStore& sinaStore()
{
    // Built on first use; save, read and clear all go through these same three keys.
    static const AuthorizationStore stored("sina_userid", "sina_accessToken", "sina_expireDate");
    return stored;
}

std::shared_ptr<SinaManager>& sharedSinaSlot()
{
    static std::shared_ptr<SinaManager> shared;
    return shared;
}

}

SinaManager& SinaManager::sharedInstance()
{
    // Held by a shared pointer so that the kit and the alerts can hold it weakly.
    auto& shared = sharedSinaSlot();
    // Only the first call reads the store. After `resetSharedInstanceForTesting` the next call
    // builds a new manager and reads it again.
    if (!shared) {
        shared = kit::SharedFactory::make<SinaManager>();
        shared->readSinaAuthorizInfo();
    }
    return *shared;
}

void SinaManager::resetSharedInstanceForTesting()
{
    sharedSinaSlot().reset();
}

void SinaManager::sinaLogin()
{
    sinaAuthFrom(kFromLogin);
}

void SinaManager::sinaAuthFrom(const std::string& origin)
{
    // Without the Weibo app nothing is sent. The install alert holds the manager weakly and
    // reports its button to `clickedButtonAtIndex`.
    if (kit::WeiboKit::isWeiboAppInstalled()) {
        kit::WeiboKit::sendAuthorizeRequest(
            kit::Settings::string("weiboRedirectURI"), kScope, { { kOriginKey, origin } });
        return;
    }
    InstallAlert::show("您还没有新浪微博,是否下载安装?", weak_from_this());
}

void SinaManager::clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex)
{
    InstallAlert::clicked(alertView, buttonIndex, kit::WeiboKit::kAppStoreURL);
}

void SinaManager::didReceiveWeiboResponse(const kit::WeiboResponse& response)
{
    // Share answers are told apart from authorisation answers by their kind; a cancel shows no tip
    // in either case.
    if (response.kind == kit::WeiboResponseKind::SendMessage) {
        if (response.statusCode == kit::WeiboKit::kSuccess)
            CustomTools::showTipViewWithText("分享成功");
        else if (response.statusCode != kit::WeiboKit::kUserCancel)
            CustomTools::showTipViewWithText("分享失败");
        return;
    }
    if (response.statusCode == kit::WeiboKit::kUserCancel)
        return;
    if (response.statusCode != kit::WeiboKit::kSuccess) {
        CustomTools::showTipViewWithText("认证失败");
        return;
    }
    // Saved before the origin is checked, so a share-origin authorisation also renews the stored
    // one.
    m_sina_UserID = response.userID;
    m_sina_AccessToken = response.accessToken;
    m_sina_ExpirationDate = response.expirationDate;
    saveSinaAuthorizInfo();
    auto origin = response.requestUserInfo.find(kOriginKey);
    // A missing origin key is treated like a share: no login.
    if (origin != response.requestUserInfo.end() && origin->second == kFromLogin) {
        CustomTools::showWithStatus("登录中...");
        getSina_UserInfo();
    }
    // An authorisation for a share only renews the authorisation; the share is not sent again.
}

void SinaManager::getSina_UserInfo()
{
    kit::WeiboKit::requestUserProfile(m_sina_UserID.value_or(""), m_sina_AccessToken.value_or(""),
        [weak = weak_from_this()](std::optional<kit::WeiboUser> user) {
            auto self = weak.lock();
            if (!self)
                return;
            // Any of the four profile fields missing ends the login quietly, only dismissing the
            // status view.
            if (!user || !user->screenName || !user->gender || !user->location || !user->profileImageUrl) {
                CustomTools::dismiss();
                return;
            }
            // Gender "m" becomes "1"; every other value, such as "f", becomes "0".
            nlohmann::json info { { "sex", *user->gender == "m" ? "1" : "0" }, { "nickname", *user->screenName },
                { "city", *user->location }, { "headimgurl", *user->profileImageUrl } };
            ProviderLogin::handOver(LoginManager::kLoginTypeSina, "sina", self->m_sina_UserID, info);
        });
}

void SinaManager::sinaAutoLogin()
{
    // Uses the user id read from the store; nothing is asked of Weibo.
    ProviderLogin::handOverSaved(LoginManager::kLoginTypeSina, "sina", m_sina_UserID);
}

void SinaManager::shareToSina(const kit::WeiboMessage& message)
{
    // An expired check has already cleared the values in memory, and the message is not resent
    // after the authorisation.
    if (isSinaAuthorizeExpired()) {
        sinaAuthFrom(kFromShare);
        return;
    }
    kit::WeiboKit::sendMessageRequest(message, kit::Settings::string("weiboRedirectURI"), kScope,
        m_sina_AccessToken.value_or(""), { { "ShareMessageFrom", "SinaManager" } });
}

void SinaManager::sinaLogout()
{
    // An empty token is passed when none is held; the clear follows either way.
    kit::WeiboKit::logOutWithToken(m_sina_AccessToken.value_or(""));
    clearSinaAuthorizInfo();
}

bool SinaManager::isSinaAuthorizeExpired()
{
    // A missing expiry counts as expired here, so a half-read authorisation is dropped whole.
    if (!AuthorizationStore::hasExpired(m_sina_ExpirationDate))
        return false;
    m_sina_AccessToken.reset();
    m_sina_ExpirationDate.reset();
    m_sina_UserID.reset();
    return true;
}

void SinaManager::saveSinaAuthorizInfo()
{
    if (isSinaAuthorizeExpired())
        return;
    sinaStore().save(m_sina_UserID, m_sina_AccessToken, m_sina_ExpirationDate);
}

void SinaManager::readSinaAuthorizInfo()
{
    sinaStore().read(m_sina_UserID, m_sina_AccessToken, m_sina_ExpirationDate);
}

void SinaManager::clearSinaAuthorizInfo()
{
    m_sina_UserID.reset();
    m_sina_AccessToken.reset();
    m_sina_ExpirationDate.reset();
    // Saves the emptied values directly, overwriting the store so the next launch reads none.
    // `saveSinaAuthorizInfo` would not do this, because it stores nothing for an expired
    // authorisation.
    sinaStore().save(m_sina_UserID, m_sina_AccessToken, m_sina_ExpirationDate);
}

}
