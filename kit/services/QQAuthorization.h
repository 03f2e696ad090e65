#pragma once
// The login part of the QQ kit, in place of the phone's QQ authorisation object: made with
// the application id and a delegate, it authorises the user in the QQ app (never in the
// system browser) and then holds the open id, the access token and its expiry date; it
// asks QQ for the user's profile and logs out. Making one registers the application id
// with the whole QQ kit, the share part (QQApi) included.
//
// The QQ app does not exist here. The stand-in reports it as not installed unless a test
// says otherwise; without the app the kit's own page cannot reach QQ either, so an
// authorisation then ends with "no network". Every call is recorded. Tests play the QQ
// app's side: authorizationCallbackURL is the URL with which the QQ app opens this app
// again (the shell hands it to handleOpenURL), answerUserInfo is QQ's answer to the
// profile requests under way. Callbacks reach the delegate on the main thread, after the
// call that caused them has returned. Main thread only.

#include "kit/services/KitCall.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// QQ's answer to a profile request: retCode 0 with the profile's text members
// ("nickname", "gender", "city", "province", "figureurl_2", ...), else an error code.
struct QQUserInfoResponse {
    int retCode = 0;
    std::map<std::string, std::string> jsonResponse;
};

class QQSessionDelegate {
public:
    virtual ~QQSessionDelegate() = default;
    // The authorisation finished: the object now holds the open id, token and expiry.
    virtual void tencentDidLogin() { }
    virtual void tencentDidNotLogin(bool cancelled) { (void)cancelled; }
    virtual void tencentDidNotNetWork() { }
    virtual void getUserInfoResponse(const QQUserInfoResponse& response) { (void)response; }
    virtual void tencentDidLogout() { }
};

class QQAuthorization : public std::enable_shared_from_this<QQAuthorization> {
public:
    [[nodiscard]] static std::shared_ptr<QQAuthorization> create(
        std::string appId, std::weak_ptr<QQSessionDelegate> delegate);

    [[nodiscard]] const std::string& appId() const { return m_appId; }
    [[nodiscard]] const std::optional<std::string>& openId() const { return m_openId; }
    [[nodiscard]] const std::optional<std::string>& accessToken() const { return m_accessToken; }
    // Seconds since 1970.
    [[nodiscard]] const std::optional<double>& expirationDate() const { return m_expirationDate; }

    // Starts an authorisation for the permissions; false when it could not start (the QQ
    // app is missing: the delegate then hears tencentDidNotNetWork).
    bool authorize(const std::vector<std::string>& permissions, bool inSafari);
    // Asks QQ for the user's profile; false without an access token.
    bool getUserInfo();
    // Forgets the authorisation; the delegate given hears tencentDidLogout.
    void logout(std::weak_ptr<QQSessionDelegate> delegate);

    // The login part of the shell's URL routing: accepts the QQ app's authorisation
    // answers ("tencent<appid>://auth?...") and hands them to the object that is
    // authorising; an answer that no authorisation awaits is accepted and dropped.
    static bool handleOpenURL(const std::string& url);

    [[nodiscard]] static bool isQQInstalled();
    static void setQQInstalled(bool installed);
    // The application id of the last object made; empty before the first.
    [[nodiscard]] static const std::string& registeredAppId();
    // "create", "authorize", "getUserInfo", "logout", "handleOpenURL", oldest first.
    [[nodiscard]] static const std::vector<KitCall>& calls();
    static void reset();

    // The QQ app's side, for tests. The URL of a finished authorisation, expiring
    // expiresIn seconds from now; and the URL of one the user cancelled.
    [[nodiscard]] static std::string authorizationCallbackURL(
        const std::string& openId, const std::string& accessToken, long long expiresIn);
    [[nodiscard]] static std::string cancelledAuthorizationCallbackURL();
    // QQ answers every profile request under way with the response; how many it answered.
    static std::size_t answerUserInfo(const QQUserInfoResponse& response);
    [[nodiscard]] static std::size_t pendingUserInfoRequests();

private:
    friend class SharedFactory;
    QQAuthorization(std::string appId, std::weak_ptr<QQSessionDelegate> delegate);

    std::string m_appId;
    std::weak_ptr<QQSessionDelegate> m_delegate;
    std::optional<std::string> m_openId;
    std::optional<std::string> m_accessToken;
    std::optional<double> m_expirationDate;
    bool m_authorizing = false;
    std::size_t m_pendingUserInfo = 0;
};

}
