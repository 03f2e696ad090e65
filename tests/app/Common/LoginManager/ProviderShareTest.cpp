// Shares through the providers and what the user sees of their results; a share whose
// authorisation has expired renews it first and never logs in; the shell offers every URL
// that opens the app to the kits in their order.

#include "AccountsFixture.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/QQApi.h"
#include "kit/services/QQAuthorization.h"
#include "kit/services/WeChatKit.h"
#include "kit/services/WeiboKit.h"
#include "kit/ui/Application.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

const kit::QQVideoLinkObject kVideoLink { "http://v.example/s/1", "标题", "描述", "\x89PNG" };
const kit::WeiboMessage kMessage { "分享一个视频 http://v.example/s/1", "\x89PNG" };

std::size_t count(const std::vector<kit::KitCall>& calls, const std::string& kind)
{
    return static_cast<std::size_t>(std::ranges::count(calls, kind, &kit::KitCall::kind));
}

// A provider's share results and the toast each shows (empty: none).
struct ShareCase {
    std::string name;
    // Makes the provider ready to share (renewing its authorisation as a share does).
    std::function<void(AccountsFixture&)> prepare;
    // Sends one share as the share sheet does.
    std::function<void()> share;
    // The provider app's answer to a share.
    std::function<std::string(int code)> resultURL;
    std::vector<std::pair<int, std::string>> results;
};

void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShareResultTest : public AccountsFixture, public ::testing::WithParamInterface<ShareCase> { };

TEST_P(ShareResultTest, ShowsTheToastOfEachResult)
{
    auto const& c = GetParam();
    c.prepare(*this);
    for (auto const& [code, toast] : c.results) {
        c.share();
        ASSERT_TRUE(open(c.resultURL(code)));
        kit::RunLoop::main().drain();
        EXPECT_EQ(toastTexts(), toast.empty() ? std::vector<std::string> {} : std::vector<std::string> { toast })
            << c.name << " " << code;
        settle();
    }
    // A result that no share awaits shows nothing.
    ASSERT_TRUE(open(c.resultURL(0)));
    kit::RunLoop::main().drain();
    EXPECT_TRUE(toastTexts().empty());
    // No share logged anybody in.
    runFor(0.1);
    EXPECT_TRUE(providerLogins().empty());
}

const ShareCase kShares[] = {
    { "QQ",
        [](AccountsFixture& t) {
            kit::QQAuthorization::setQQInstalled(true);
            auto& manager = QQManager::sharedInstance();
            // Without an authorisation the share asks for one and sends nothing.
            manager.shareToQQ(kVideoLink);
            EXPECT_TRUE(kit::QQApi::sentToQZone().empty());
            ASSERT_TRUE(t.open(kit::QQAuthorization::authorizationCallbackURL("QQOPEN", "QQTOKEN", 7200)));
            ASSERT_TRUE(t.waitFor([&] { return manager.tencent_OpenID() == "QQOPEN"; }));
            EXPECT_EQ(count(kit::QQAuthorization::calls(), "getUserInfo"), 0u);
        },
        [] {
            auto sent = kit::QQApi::sentToQZone().size();
            QQManager::sharedInstance().shareToQQ(kVideoLink);
            ASSERT_EQ(kit::QQApi::sentToQZone().size(), sent + 1);
            EXPECT_EQ(kit::QQApi::sentToQZone().back().previewImageData, kVideoLink.previewImageData);
        },
        [](int code) { return kit::QQApi::shareCallbackURL(std::to_string(code)); },
        { { 0, "分享成功" }, { -4, "" }, { 1, "分享失败" } } },
    { "WeChat", [](AccountsFixture&) { kit::WeChatKit::setWXAppInstalled(true); },
        // The share sheet sends WeChat shares to the kit itself.
        [] {
            EXPECT_TRUE(kit::WeChatKit::sendShareRequest({ 1, "标题", "描述", "http://v.example/s/1", "" }));
        },
        [](int code) { return kit::WeChatKit::shareCallbackURL(code); },
        { { 0, "分享成功" }, { -2, "" }, { -3, "分享失败" } } },
    { "Weibo",
        [](AccountsFixture& t) {
            kit::WeiboKit::setWeiboAppInstalled(true);
            auto& manager = SinaManager::sharedInstance();
            // Without an authorisation the share asks for one; its answer is stored, shows
            // no progress and sends nothing further.
            manager.shareToSina(kMessage);
            EXPECT_EQ(kit::WeiboKit::calls().back().values.back(), "SSO_From=sinaShare");
            ASSERT_TRUE(t.open(kit::WeiboKit::authorizationCallbackURL(0, "5566", "WBTOKEN", 3600)));
            ASSERT_TRUE(t.waitFor([&] { return manager.sina_UserID() == "5566"; }));
            EXPECT_EQ(AccountsFixture::hudStatus(), "");
            EXPECT_EQ(kit::WeiboKit::pendingProfileRequests(), 0u);
            EXPECT_TRUE(kit::WeiboKit::sentMessages().empty());
        },
        [] {
            SinaManager::sharedInstance().shareToSina(kMessage);
            EXPECT_EQ(kit::WeiboKit::calls().back(),
                (kit::KitCall { "sendMessageRequest",
                    { kMessage.text, "http://127.0.0.1/weibo/callback", "all", "WBTOKEN",
                        "ShareMessageFrom=SinaManager" } }));
        },
        [](int code) { return kit::WeiboKit::shareCallbackURL(code); },
        { { 0, "分享成功" }, { -1, "" }, { -2, "分享失败" } } },
};

INSTANTIATE_TEST_SUITE_P(
    Providers, ShareResultTest, ::testing::ValuesIn(kShares), [](auto const& testInfo) { return testInfo.param.name; });

using QQOriginTest = AccountsFixture;

// The login manager's status can be stale: a user signed in at the end of a registration
// leaves it false. An expired authorisation renewed for a QQ Zone share must still not
// switch the account; only the login button logs in, whatever that status says.
TEST_F(QQOriginTest, OnlyTheLoginButtonLogsIn)
{
    auto& app = Zun_Application::sharedApplication();
    app.setUserid("42");
    app.setIsLogin(true);
    ASSERT_FALSE(LoginManager::sharedInstance().loginStatus());
    kit::UserDefaults::standard().setString("qq_openid", "OLD");
    kit::UserDefaults::standard().setDate("qq_expireDate", kit::Clock::current().now() - 1);
    kit::QQAuthorization::setQQInstalled(true);
    auto& manager = QQManager::sharedInstance();

    manager.shareToQQ(kVideoLink);
    ASSERT_TRUE(open(kit::QQAuthorization::authorizationCallbackURL("OTHER", "TOKEN", 7200)));
    ASSERT_TRUE(runUntil([&] { return manager.tencent_OpenID() == "OTHER"; }));
    runFor(0.2);
    EXPECT_EQ(count(kit::QQAuthorization::calls(), "getUserInfo"), 0u);
    EXPECT_EQ(kit::QQAuthorization::pendingUserInfoRequests(), 0u);
    EXPECT_TRUE(providerLogins().empty());
    EXPECT_EQ(app.userid(), "42");
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("qq_openid"), "OTHER");

    // A send the QQ app refuses asks for a new authorisation, which does not log in either.
    kit::QQAuthorization::setQQInstalled(false);
    manager.shareToQQ(kVideoLink);
    EXPECT_EQ(kit::QQApi::calls().back().values.back(), std::to_string(kit::QQApi::kQQNotInstalled));
    EXPECT_EQ(count(kit::QQAuthorization::calls(), "create"), 2u);
    kit::RunLoop::main().drain();
    EXPECT_TRUE(kit::QQApi::sentToQZone().empty());

    // The login button logs in even while the status says signed in.
    LoginManager::sharedInstance().setLoginStatus(true);
    kit::QQAuthorization::setQQInstalled(true);
    manager.qqLogin();
    ASSERT_TRUE(open(kit::QQAuthorization::authorizationCallbackURL("MINE", "TOKEN2", 7200)));
    ASSERT_TRUE(runUntil([] { return kit::QQAuthorization::pendingUserInfoRequests() == 1; }));
    kit::QQAuthorization::answerUserInfo({ 0,
        { { "gender", "女" }, { "nickname", "N" }, { "city", "C" }, { "figureurl_2", "H" }, { "province", "P" } } });
    ASSERT_TRUE(providerLoginSettled());
    EXPECT_EQ(providerLogins().at(0).formValue("openid"), "MINE");
    EXPECT_EQ(info(providerLogins().at(0)).value("sex", ""), "0");
}

using CallbackRoutingTest = AccountsFixture;

TEST_F(CallbackRoutingTest, StartUpRegistersTheWeChatAndWeiboKits)
{
    kit::WeChatKit::reset();
    kit::WeiboKit::reset();
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(kit::Application::sharedApplication(), {}));
    EXPECT_EQ(kit::WeChatKit::calls(), (std::vector<kit::KitCall> { { "registerApp", { "wxd930ea5d5a258f4f" } } }));
    EXPECT_EQ(kit::WeiboKit::calls(),
        (std::vector<kit::KitCall> { { "enableDebugMode", { "false" } }, { "registerApp", { "2045436852" } } }));
}

// Each kit is offered the URL once, in order, until one takes it; the answer is always yes.
TEST_F(CallbackRoutingTest, EachKitIsOfferedTheURLOnceUntilOneTakesIt)
{
    auto qq = kit::QQAuthorization::create("100424468", {});
    struct Case {
        std::string url;
        std::vector<std::size_t> offered; // WeChat, QQ login, QQ share, Weibo
    };
    const Case cases[] = {
        { kit::WeChatKit::shareCallbackURL(0), { 1, 0, 0, 0 } },
        { kit::WeChatKit::authorizationCallbackURL(0, "C"), { 1, 0, 0, 0 } },
        { kit::QQAuthorization::authorizationCallbackURL("O", "T", 60), { 1, 1, 0, 0 } },
        { kit::QQApi::shareCallbackURL("0"), { 1, 1, 1, 0 } },
        { kit::WeiboKit::shareCallbackURL(0), { 1, 1, 1, 1 } },
        { "wb2045436852://response?kind=other", { 1, 1, 1, 1 } },
        { "wx0000000000000000://oauth?code=C", { 1, 1, 1, 1 } },
        { "tencent1://auth?openid=O", { 1, 1, 1, 1 } },
        { "com.zunogame://start_record", { 1, 1, 1, 1 } },
        { "not a url", { 1, 1, 1, 1 } },
    };
    auto offers = [] {
        return std::vector<std::size_t> { count(kit::WeChatKit::calls(), "handleOpenURL"),
            count(kit::QQAuthorization::calls(), "handleOpenURL"), count(kit::QQApi::calls(), "handleOpenURL"),
            count(kit::WeiboKit::calls(), "handleOpenURL") };
    };
    for (auto const& c : cases) {
        auto before = offers();
        EXPECT_TRUE(open(c.url)) << c.url;
        auto after = offers();
        std::vector<std::size_t> offered;
        for (std::size_t i = 0; i < after.size(); ++i)
            offered.push_back(after[i] - before[i]);
        EXPECT_EQ(offered, c.offered) << c.url;
    }
}

}
}
