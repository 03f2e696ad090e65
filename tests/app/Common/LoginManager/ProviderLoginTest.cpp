// The provider logins end to end: the login button, the provider app's answer through the
// shell's URL routing, the profile, and the form that the login manager posts to the
// server; what each provider keeps between launches; the automatic logins; the expiry
// tests; the WeChat attempts that overlap or fail; the install alerts.

#include "AccountsFixture.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Common/LoginManager/WeiXinManager.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/QQAuthorization.h"
#include "kit/services/WeChatKit.h"
#include "kit/services/WeiboKit.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

using json = nlohmann::json;

// Drives each provider's login through the fixture and checks what reaches the server and the
// stores afterwards. The parameterised suites share one test body across the QQ, WeChat and Weibo
// cases: a press lambda starts the login, an answer lambda plays the provider app's callback URL
// and profile, and the body then checks the posted form, the saved login type and user id, and
// where the id and token ended up. Other tests seed UserDefaults and the keychain directly to
// check automatic login, expiry and logout, then WeChat attempts that overlap or fail, and the
// install alerts. kService is the keychain service under which every token lookup here is made.
constexpr const char* kService = "com.tarlimo.zuno";

// One provider's login as a person and the provider app go through it.
struct LoginCase {
    // Used both when printing the case and as the generated test name, so it must stay a valid
    // gtest name (letters and digits only).
    std::string name;
    std::function<void(AccountsFixture&)> press; // the login button
    // The provider's side: its app's answer through a URL and then its profile.
    std::function<void(AccountsFixture&)> answer;
    // Expected value of the form's "type" field, which is distinct from the provider's name.
    std::string type;
    std::string openid;
    // Expected integer saved under "loginType" in UserDefaults after the login.
    std::int32_t loginType;
    // Expected profile, compared against the form's "info" field after the fixture's info() parses
    // it back into JSON.
    json info;
    // Where the provider's id is kept, and its access token in the keychain (none: not kept).
    std::string idKey;
    std::optional<std::string> tokenAccount;
    std::optional<std::string> token;
};

// gtest calls this overload to print the parameter in failure messages, so a failure shows the
// provider name rather than raw bytes.
void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProviderLoginTest : public AccountsFixture, public ::testing::WithParamInterface<LoginCase> { };

// The order matters: press must run before answer, because the answer plays the callback to the
// request that the press sent to the kit.
TEST_P(ProviderLoginTest, TheLoginButtonEndsInTheFormPostedToTheServer)
{
    auto const& c = GetParam();
    c.press(*this);
    c.answer(*this);
    // Every later check reads the first posted login, so the test stops here if no login was ever
    // posted.
    ASSERT_TRUE(providerLoginSettled());

    auto login = providerLogins().at(0);
    EXPECT_EQ(login.formValue("type"), c.type);
    EXPECT_EQ(login.formValue("openid"), c.openid);
    EXPECT_EQ(info(login), c.info);
    // Pretty-printed: one member per line.
    EXPECT_NE(login.formValue("info").value_or("").find("\n"), std::string::npos);
    EXPECT_TRUE(LoginManager::sharedInstance().loginStatus());
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("loginType"), c.loginType);
    // Each case expects user id "9" whichever provider logged in.
    EXPECT_EQ(Zun_Application::sharedApplication().userid(), "9");
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey(c.idKey), c.openid);
    // The WeChat case sets no tokenAccount, so no token check is made for it.
    if (c.tokenAccount) {
        EXPECT_EQ(kit::Keychain::get(kService, *c.tokenAccount), c.token);
        // The token is kept in the keychain only.
        EXPECT_EQ(kit::UserDefaults::standard().objectForKey(*c.tokenAccount), json());
    }
}

// The test body runs once per entry, in the order QQ, WeChat, Weibo.
const LoginCase kLogins[] = {
    { "QQ",
        [](AccountsFixture&) {
            kit::QQAuthorization::setQQInstalled(true);
            QQManager::sharedInstance().qqLogin();
        },
        [](AccountsFixture& t) {
            // The first call creates the authorisation with the app id, and the second sends the
            // authorisation request. Of that request, only its length and its first and last
            // entries are checked.
            auto const& calls = kit::QQAuthorization::calls();
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[0], (kit::KitCall { "create", { "100424468" } }));
            EXPECT_EQ(calls[1].values.size(), 23u);
            EXPECT_EQ(calls[1].values.front(), "get_user_info");
            EXPECT_EQ(calls[1].values.back(), "inApp");
            // The callback carries the openid, the token and an expiry of 7200 seconds.
            ASSERT_TRUE(t.open(kit::QQAuthorization::authorizationCallbackURL("QQOPEN", "QQTOKEN", 7200)));
            // The profile request must be pending before it can be answered below.
            ASSERT_TRUE(t.waitFor([] { return kit::QQAuthorization::pendingUserInfoRequests() == 1; }));
            auto const& manager = QQManager::sharedInstance();
            // Worked example: if the clock reads t when the callback is handled, the expected
            // expiry is t + 7200.
            EXPECT_EQ(manager.tencent_ExpirationDate(), kit::Clock::current().now() + 7200);
            // Code 0 with a full profile. The expected info keeps five members and drops "level";
            // gender "男" is expected to become sex "1", and figureurl_2 to become headimgurl.
            kit::QQAuthorization::answerUserInfo({ 0,
                { { "gender", "男" }, { "nickname", "小明" }, { "city", "深圳" },
                    { "figureurl_2", "http://q.example/head.png" }, { "province", "广东" }, { "level", "3" } } });
        },
        "qq", "QQOPEN", LoginManager::kLoginTypeQQ,
        json { { "sex", "1" }, { "nickname", "小明" }, { "city", "深圳" },
            { "headimgurl", "http://q.example/head.png" }, { "province", "广东" } },
        "qq_openid", "qq_accessToken", "QQTOKEN" },
    { "WeChat",
        [](AccountsFixture& t) {
            // Both WeChat endpoints get their answers before the press, so the token and profile
            // requests made after the callback are answered at once.
            t.standIn().answerJSON(t.kTokenPath, R"({"access_token":"WXTOKEN","openid":"WXOPEN","expires_in":7200})");
            t.standIn().answerJSON(t.kUserInfoPath,
                R"({"openid":"WXOPEN","sex":2,"nickname":"阿微","city":"Guangzhou","headimgurl":"http://wx.example/h","province":"Guangdong"})");
            kit::WeChatKit::setWXAppInstalled(true);
            WeiXinManager::sharedInstance().weixinLogin();
        },
        [](AccountsFixture& t) {
            EXPECT_EQ(
                kit::WeChatKit::calls().back(), (kit::KitCall { "sendAuthRequest", { "snsapi_userinfo", "123" } }));
            ASSERT_TRUE(t.open(kit::WeChatKit::authorizationCallbackURL(0, "CODE&1 x")));
            ASSERT_TRUE(t.providerLoginSettled());
            // at(0) takes the first token request. Its query must hold the app id, the secret, the
            // code and the grant type.
            auto token = t.standIn().requestsTo(t.kTokenPath).at(0);
            EXPECT_EQ(token.method, "GET");
            EXPECT_EQ(token.queryValue("appid"), "wxd930ea5d5a258f4f");
            EXPECT_EQ(token.queryValue("secret"), t.kSecret);
            EXPECT_EQ(token.queryValue("code"), "CODE&1 x");
            EXPECT_EQ(token.queryValue("grant_type"), "authorization_code");
            auto profile = t.standIn().requestsTo(t.kUserInfoPath).at(0);
            EXPECT_EQ(profile.queryValue("access_token"), "WXTOKEN");
            EXPECT_EQ(profile.queryValue("openid"), "WXOPEN");
            EXPECT_TRUE(WeiXinManager::sharedInstance().wxlogin());
        },
        "weixin", "WXOPEN", LoginManager::kLoginTypeWeiXin,
        // The sex stays the number WeChat sent.
        json { { "sex", 2 }, { "nickname", "阿微" }, { "city", "Guangzhou" }, { "headimgurl", "http://wx.example/h" },
            { "province", "Guangdong" } },
        "wx_openid", std::nullopt, std::nullopt },
    { "Weibo",
        [](AccountsFixture&) {
            kit::WeiboKit::setWeiboAppInstalled(true);
            SinaManager::sharedInstance().sinaLogin();
        },
        [](AccountsFixture& t) {
            EXPECT_EQ(kit::WeiboKit::calls().back(),
                (kit::KitCall {
                    "sendAuthorizeRequest", { "http://127.0.0.1/weibo/callback", "all", "SSO_From=sinaLogin" } }));
            // Status 0 with user id 5566, a token, and an expiry of 3600 seconds.
            ASSERT_TRUE(t.open(kit::WeiboKit::authorizationCallbackURL(0, "5566", "WBTOKEN", 3600)));
            ASSERT_TRUE(t.waitFor([] { return kit::WeiboKit::pendingProfileRequests() == 1; }));
            // While the profile request is pending, the progress indicator shows its status text.
            EXPECT_EQ(AccountsFixture::hudStatus(), "登录中...");
            EXPECT_EQ(kit::WeiboKit::calls().back(), (kit::KitCall { "requestUserProfile", { "5566", "WBTOKEN" } }));
            // Gender "f" is expected as sex "0", and the whole location string is expected as the
            // city.
            kit::WeiboKit::answerUserProfile(kit::WeiboUser { "微博君", "f", "北京 海淀", "http://wb.example/h" });
        },
        "sina", "5566", LoginManager::kLoginTypeSina,
        // Weibo's profile has no province.
        json { { "sex", "0" }, { "nickname", "微博君" }, { "city", "北京 海淀" },
            { "headimgurl", "http://wb.example/h" } },
        "sina_userid", "sina_accessToken", "WBTOKEN" },
};

// The third argument names each instance after LoginCase::name, for example
// Providers/ProviderLoginTest.TheLoginButtonEndsInTheFormPostedToTheServer/QQ.
INSTANTIATE_TEST_SUITE_P(Providers, ProviderLoginTest, ::testing::ValuesIn(kLogins),
    [](auto const& testInfo) { return testInfo.param.name; });

// The automatic login of each kind: the stored id and five empty members, whatever the
// token's expiry; without a stored id no openid field. No kit is asked anything.
struct AutomaticCase {
    // Raw integer stored under "loginType" before autoLogin runs. The values actually used are 3,
    // 1 and 2 in the instantiation below.
    std::int32_t loginType;
    std::string type;
    std::string idKey;
    // When this is empty, nothing is written under idKey, and the form's openid is expected to be
    // absent.
    std::optional<std::string> storedId;
};

void PrintTo(const AutomaticCase& c, std::ostream* os)
{
    *os << c.type << (c.storedId ? " with a stored id" : " without an id");
}

class AutomaticLoginTest : public AccountsFixture, public ::testing::WithParamInterface<AutomaticCase> { };

TEST_P(AutomaticLoginTest, SendsTheStoredIdWithEmptyProfileMembers)
{
    auto const& c = GetParam();
    auto& defaults = kit::UserDefaults::standard();
    // autoLogin reads the saved login state, so loginStatus and loginType are seeded before it is
    // called.
    defaults.setBool("loginStatus", true);
    defaults.setInteger("loginType", c.loginType);
    if (c.storedId)
        defaults.setString(c.idKey, *c.storedId);
    // Long expired.
    defaults.setDate("qq_expireDate", kit::Clock::current().now() - 86400);
    // Both expiry dates lie one day in the past, which shows that automatic login goes ahead
    // whatever the expiry.
    defaults.setDate("sina_expireDate", kit::Clock::current().now() - 86400);
    // Sums the calls recorded by all three kits. Comparing the sum before and after autoLogin
    // proves that no kit was asked anything.
    auto kitCalls = [] {
        return kit::QQAuthorization::calls().size() + kit::WeChatKit::calls().size() + kit::WeiboKit::calls().size();
    };
    auto before = kitCalls();

    LoginManager::sharedInstance().autoLogin();
    ASSERT_TRUE(providerLoginSettled());
    auto login = providerLogins().at(0);
    EXPECT_EQ(login.formValue("type"), c.type);
    // Comparing the optional means that an empty storedId expects no openid field at all.
    EXPECT_EQ(login.formValue("openid"), c.storedId);
    EXPECT_EQ(info(login),
        (json { { "sex", "" }, { "nickname", "" }, { "city", "" }, { "headimgurl", "" }, { "province", "" } }));
    EXPECT_EQ(kitCalls(), before);
}

// Each kind runs with and without a stored id, giving six cases named, for example, qqStored and
// qqWithoutId.
INSTANTIATE_TEST_SUITE_P(Kinds, AutomaticLoginTest,
    ::testing::Values(AutomaticCase { 3, "qq", "qq_openid", "QQOPEN" }, AutomaticCase { 3, "qq", "qq_openid", {} },
        AutomaticCase { 1, "weixin", "wx_openid", "WXOPEN" }, AutomaticCase { 1, "weixin", "wx_openid", {} },
        AutomaticCase { 2, "sina", "sina_userid", "5566" }, AutomaticCase { 2, "sina", "sina_userid", {} }),
    [](auto const& testInfo) { return testInfo.param.type + (testInfo.param.storedId ? "Stored" : "WithoutId"); });

using AccountStoreTest = AccountsFixture;

TEST_F(AccountStoreTest, QQKeepsItsAuthorizationUntilItExpiresAndForgetsItAtLogout)
{
    auto& defaults = kit::UserDefaults::standard();
    auto now = kit::Clock::current().now();
    defaults.setString("qq_openid", "QQOPEN");
    // The expiry is 100 seconds ahead of now.
    defaults.setDate("qq_expireDate", now + 100);
    kit::Keychain::set(kService, "qq_accessToken", "QQTOKEN");

    auto& manager = QQManager::sharedInstance();
    EXPECT_EQ(manager.tencent_OpenID(), "QQOPEN");
    EXPECT_EQ(manager.tencent_AccessToken(), "QQTOKEN");
    EXPECT_FALSE(manager.isTencentAuthorizeExpired());
    // After 101 seconds the expiry lies one second in the past.
    advance(101);
    // Expired: forgotten in memory, still stored until the next save or clear.
    EXPECT_TRUE(manager.isTencentAuthorizeExpired());
    EXPECT_FALSE(manager.tencent_OpenID());
    EXPECT_FALSE(manager.tencent_AccessToken());
    EXPECT_EQ(defaults.stringForKey("qq_openid"), "QQOPEN");

    // A new authorisation is stored; the logout forgets it everywhere, also when the kit
    // tells of the logout afterwards.
    kit::QQAuthorization::setQQInstalled(true);
    // A new login is started after the expiry to show that it overwrites the stored authorisation.
    manager.qqLogin();
    // A 60-second expiry, so the stored date is expected to be now + 60.
    ASSERT_TRUE(open(kit::QQAuthorization::authorizationCallbackURL("NEWOPEN", "NEWTOKEN", 60)));
    ASSERT_TRUE(runUntil([&] { return manager.tencent_OpenID() == "NEWOPEN"; }));
    EXPECT_EQ(kit::Keychain::get(kService, "qq_accessToken"), "NEWTOKEN");
    EXPECT_EQ(defaults.dateForKey("qq_expireDate"), kit::Clock::current().now() + 60);
    // A profile without one of the members read ends the attempt: nobody is logged in.
    ASSERT_EQ(kit::QQAuthorization::answerUserInfo(
                  { 0, { { "gender", "男" }, { "nickname", "N" }, { "city", "C" }, { "figureurl_2", "H" } } }),
        1u);
    // Gives any login post time to appear before checking that there is none.
    runFor(0.2);
    EXPECT_TRUE(providerLogins().empty());
    manager.qqLogout();
    // Drains the run loop so that the kit's logout notice, which comes after qqLogout, is handled
    // before the checks.
    kit::RunLoop::main().drain();
    EXPECT_EQ(kit::QQAuthorization::calls().back().kind, "logout");
    EXPECT_FALSE(manager.tencentAuth());
    EXPECT_FALSE(defaults.hasKey("qq_openid"));
    EXPECT_FALSE(defaults.hasKey("qq_expireDate"));
    EXPECT_FALSE(kit::Keychain::get(kService, "qq_accessToken"));
}

TEST_F(AccountStoreTest, WeiboStoresOnlyAnAuthorizationThatHasNotExpired)
{
    auto& defaults = kit::UserDefaults::standard();
    auto& manager = SinaManager::sharedInstance();
    // Runs before any Weibo login, with no expiry date stored.
    EXPECT_TRUE(manager.isSinaAuthorizeExpired()) << "no expiry date counts as expired";
    kit::WeiboKit::setWeiboAppInstalled(true);

    // A cancelled authorisation is silent; any other failure says so.
    for (auto [status, toasts] :
        { std::pair { -1, std::vector<std::string> {} }, std::pair { -3, std::vector<std::string> { "认证失败" } } }) {
        manager.sinaLogin();
        ASSERT_TRUE(open(kit::WeiboKit::authorizationCallbackURL(status, "", "", 0)));
        kit::RunLoop::main().drain();
        EXPECT_EQ(toastTexts(), toasts) << status;
        settle();
    }

    // An answer whose expiry has already passed stores nothing and is forgotten in memory;
    // the profile cannot be asked for, and the progress indicator closes.
    manager.sinaLogin();
    // An expiry of -10 seconds has already passed when the callback arrives.
    ASSERT_TRUE(open(kit::WeiboKit::authorizationCallbackURL(0, "5566", "OLDTOKEN", -10)));
    ASSERT_TRUE(runUntil([] { return kit::WeiboKit::calls().back().kind == "requestUserProfile"; }));
    // The profile request still goes out, but with an empty user id and token, because the expired
    // pair was dropped.
    EXPECT_EQ(kit::WeiboKit::calls().back().values, (std::vector<std::string> { "", "" }));
    EXPECT_FALSE(manager.sina_UserID());
    EXPECT_FALSE(manager.sina_AccessToken());
    EXPECT_FALSE(defaults.hasKey("sina_userid"));
    EXPECT_FALSE(kit::Keychain::get(kService, "sina_accessToken"));
    kit::RunLoop::main().drain();
    // The indicator is checked only after the clock moves one second.
    advance(1);
    EXPECT_EQ(hudStatus(), "");
    runFor(0.2);
    EXPECT_TRUE(providerLogins().empty());

    // A valid one is stored, and gone after the logout.
    manager.sinaLogin();
    ASSERT_TRUE(open(kit::WeiboKit::authorizationCallbackURL(0, "5566", "WBTOKEN", 3600)));
    ASSERT_TRUE(runUntil([] { return kit::WeiboKit::pendingProfileRequests() == 1; }));
    EXPECT_EQ(defaults.stringForKey("sina_userid"), "5566");
    EXPECT_EQ(kit::Keychain::get(kService, "sina_accessToken"), "WBTOKEN");
    EXPECT_EQ(defaults.dateForKey("sina_expireDate"), kit::Clock::current().now() + 3600);
    // A profile without a location ends the attempt and closes the indicator.
    kit::WeiboKit::answerUserProfile(kit::WeiboUser { "微博君", "m", std::nullopt, "http://wb.example/h" });
    kit::RunLoop::main().drain();
    advance(1);
    EXPECT_EQ(hudStatus(), "");
    manager.sinaLogout();
    // Logout hands the last stored token, WBTOKEN, to the kit.
    EXPECT_EQ(kit::WeiboKit::calls().back(), (kit::KitCall { "logOutWithToken", { "WBTOKEN" } }));
    EXPECT_FALSE(defaults.hasKey("sina_userid"));
    EXPECT_FALSE(defaults.hasKey("sina_expireDate"));
    EXPECT_FALSE(kit::Keychain::get(kService, "sina_accessToken"));
    // Neither Weibo attempt reached the server, because each profile was rejected or expired.
    EXPECT_TRUE(providerLogins().empty());
}

using WeChatAttemptTest = AccountsFixture;

TEST_F(WeChatAttemptTest, ASecondCodeIsIgnoredWhileTheFirstIsBeingUsed)
{
    // hold keeps the first token request unanswered, so the second code arrives while the first is
    // still in flight.
    server().hold(kTokenPath, StandInAnswer::json(R"({"access_token":"T1","openid":"WXOPEN"})"));
    server().answerJSON(kUserInfoPath, R"({"sex":1,"nickname":"N","city":"C","headimgurl":"H","province":"P"})");
    kit::WeChatKit::setWXAppInstalled(true);
    auto& manager = WeiXinManager::sharedInstance();
    manager.weixinLogin();
    ASSERT_TRUE(open(kit::WeChatKit::authorizationCallbackURL(0, "FIRST")));
    // Waits until the first code's token request has reached the server before pressing again.
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(kTokenPath).size() == 1; }));
    manager.weixinLogin();
    ASSERT_TRUE(open(kit::WeChatKit::authorizationCallbackURL(0, "SECOND")));
    // Gives the second callback time to act. The token request count must still be one.
    runFor(0.2);
    EXPECT_EQ(server().requestsTo(kTokenPath).size(), 1u);

    // Releasing the held answer lets the first attempt finish. The count staying at one shows that
    // SECOND never produced a request.
    server().release();
    ASSERT_TRUE(providerLoginSettled());
    EXPECT_EQ(server().requestsTo(kTokenPath).at(0).queryValue("code"), "FIRST");
    EXPECT_EQ(server().requestsTo(kTokenPath).size(), 1u);
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("wx_openid"), "WXOPEN");
}

TEST_F(WeChatAttemptTest, AFailedTokenRequestEndsQuietlyAndTheNextPressWorks)
{
    // answerOnce fails only the first token request. Later token requests fall through to the JSON
    // answer on the next line.
    server().answerOnce(kTokenPath, StandInAnswer::failure(500, R"({"errcode":40029,"errmsg":"invalid code"})"));
    server().answerJSON(kTokenPath, R"({"access_token":"T2","openid":"WXOPEN"})");
    server().answerJSON(kUserInfoPath, R"({"sex":1,"nickname":"N","city":"C","headimgurl":"H","province":"P"})");
    kit::WeChatKit::setWXAppInstalled(true);
    auto& manager = WeiXinManager::sharedInstance();
    ::testing::internal::CaptureStderr();

    manager.weixinLogin();
    ASSERT_TRUE(open(kit::WeChatKit::authorizationCallbackURL(0, "BAD")));
    // The attempt has ended once its one token request was seen and wxlogin() reports false.
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(kTokenPath).size() == 1 && !manager.wxlogin(); }));
    runFor(0.1);
    EXPECT_TRUE(toastTexts().empty());
    EXPECT_EQ(hudStatus(), "");
    // A failed token request never leads to a profile request.
    EXPECT_TRUE(server().requestsTo(kUserInfoPath).empty());

    // A refused authorisation is ignored; the next press starts an attempt that is used.
    manager.weixinLogin();
    // The cancel callback must cause no token request; the count of 2 below is BAD plus GOOD.
    ASSERT_TRUE(open(kit::WeChatKit::authorizationCallbackURL(kit::WeChatKit::kUserCancel, "")));
    manager.weixinLogin();
    ASSERT_TRUE(open(kit::WeChatKit::authorizationCallbackURL(0, "GOOD")));
    ASSERT_TRUE(providerLoginSettled());
    EXPECT_EQ(server().requestsTo(kTokenPath).size(), 2u);
    EXPECT_EQ(server().requestsTo(kTokenPath).at(1).queryValue("code"), "GOOD");

    // The application secret travels in the address and is written nowhere.
    auto diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagnostics.find(kSecret), std::string::npos);
    EXPECT_EQ(diagnostics.find("s3cret"), std::string::npos);
}

// Not installed, the WeChat and Weibo buttons offer to install the app and send nothing;
// "下载" opens the app-store page, "取消" only closes the alert.
struct InstallCase {
    std::string name;
    std::function<void()> press;
    std::string message;
    std::string storeURL;
    std::function<std::size_t()> sentRequests;
};

void PrintTo(const InstallCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstallAlertTest : public AccountsFixture, public ::testing::WithParamInterface<InstallCase> { };

TEST_P(InstallAlertTest, OffersTheAppStorePage)
{
    auto const& c = GetParam();
    auto& application = kit::Application::sharedApplication();
    // The no-download pass runs first. Its empty openedURLs expectation lets the second pass
    // expect exactly the store URL.
    for (bool download : { false, true }) {
        c.press();
        auto alerts = kit::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        auto alert = alerts[0];
        EXPECT_EQ(alert->title(), "温馨提示");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->tag(), 123456);
        // The cancel-button slot holds "下载", so downloading means clicking cancelButtonIndex.
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "下载");
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "取消");
        alert->clickButtonAtIndex(download ? alert->cancelButtonIndex() : alert->firstOtherButtonIndex());
        EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
        EXPECT_EQ(
            application.openedURLs(), download ? std::vector<std::string> { c.storeURL } : std::vector<std::string> {});
    }
    // Neither pass may have sent the kit's authorisation request.
    EXPECT_EQ(c.sentRequests(), 0u);
    // Waits before checking that nothing reached the server.
    runFor(0.1);
    EXPECT_EQ(server().requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Providers, InstallAlertTest,
    ::testing::Values(InstallCase { "WeChat", [] { WeiXinManager::sharedInstance().weixinLogin(); },
                          "您还没有微信,是否下载安装?", kit::WeChatKit::kAppStoreURL,
                          [] {
                              return static_cast<std::size_t>(std::ranges::count_if(kit::WeChatKit::calls(),
                                  [](auto const& call) { return call.kind == "sendAuthRequest"; }));
                          } },
        InstallCase { "Weibo", [] { SinaManager::sharedInstance().sinaLogin(); }, "您还没有新浪微博,是否下载安装?",
            kit::WeiboKit::kAppStoreURL,
            [] {
                return static_cast<std::size_t>(std::ranges::count_if(
                    kit::WeiboKit::calls(), [](auto const& call) { return call.kind == "sendAuthorizeRequest"; }));
            } }),
    [](auto const& testInfo) { return testInfo.param.name; });

}
}
