// The stand-ins of the QQ, WeChat and Weibo kits: their callback URLs, what they take
// while the provider app is missing, answers that reach the right delegate only after
// the call that brought them has returned, and answers that no request awaits.

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/services/CallbackURL.h"
#include "kit/services/QQApi.h"
#include "kit/services/QQAuthorization.h"
#include "kit/services/WeChatKit.h"
#include "kit/services/WeiboKit.h"
#include "support/Fixture.h"

#include <memory>

namespace zun::test {
namespace {

TEST(CallbackURLTest, SplitsSchemeHostAndDecodedItems)
{
    // The scheme comes back lowercased, the query items percent-decoded, and the fragment is
    // dropped.
    auto url = kit::CallbackURL::parse("WX12://oauth/path?code=a%20b%26c&state=123&flag#fragment");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "wx12");
    EXPECT_EQ(url->host, "oauth");
    EXPECT_EQ(url->item("code"), "a b&c");
    EXPECT_EQ(url->number("state"), 123);
    // An item with no "=" is present with an empty value. number() fails on a value that is not
    // numeric.
    EXPECT_EQ(url->item("flag"), "");
    EXPECT_FALSE(url->number("code"));
    // Parsing text() again must give the same items, so the URL round-trips.
    EXPECT_EQ(kit::CallbackURL::parse(url->text())->items, url->items);

    // Refused: no "://", an empty scheme, an escape that is not hex, and an escape whose decoded
    // byte the parser does not accept.
    for (const char* bad : { "no scheme here", "://host", "wb1://response?x=%zz", "wb1://response?x=%ff" })
        EXPECT_FALSE(kit::CallbackURL::parse(bad)) << bad;
}

// One object implements all four delegate interfaces and turns each call into a short string. This
// lets a test compare the order of calls across kits.
class SocialRecorder : public kit::QQSessionDelegate,
                       public kit::QQApiDelegate,
                       public kit::WeChatKitDelegate,
                       public kit::WeiboKitDelegate {
public:
    void tencentDidLogin() override { events.push_back("login"); }
    void tencentDidNotLogin(bool cancelled) override { events.push_back(cancelled ? "cancelled" : "failed"); }
    void tencentDidNotNetWork() override { events.push_back("no network"); }
    void getUserInfoResponse(const kit::QQUserInfoResponse& r) override
    {
        // at() throws if the answer has no nickname, so a profile answer without one fails the
        // test.
        events.push_back("profile " + r.jsonResponse.at("nickname"));
    }
    void tencentDidLogout() override { events.push_back("logout"); }
    void onResp(const kit::QQShareResponse& r) override { events.push_back("qq share " + r.result); }
    void onResp(const kit::WeChatResponse& r) override
    {
        events.push_back((r.isAuthResponse ? "wechat auth " + r.code : "wechat share ") + std::to_string(r.errCode));
    }
    void didReceiveWeiboResponse(const kit::WeiboResponse& r) override
    {
        std::string from;
        // Every user-info pair is appended as key=value, so the request's extra information shows
        // up in the event string.
        for (auto const& [key, value] : r.requestUserInfo)
            from += key + "=" + value;
        events.push_back("weibo " + std::to_string(r.statusCode) + " " + r.userID + " " + from);
    }

    std::vector<std::string> events;
};

class SocialKitsTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // The kits keep static state, such as registrations, installed flags and pending requests.
        // Without these resets, one test's requests would answer in the next.
        kit::QQAuthorization::reset();
        kit::QQApi::reset();
        kit::WeChatKit::reset();
        kit::WeiboKit::reset();
        recorder = std::make_shared<SocialRecorder>();
    }
    // Runs the queued delegate calls first, then hands back and clears what they recorded. Each
    // check therefore sees only the events since the last drain.
    std::vector<std::string> drained()
    {
        kit::RunLoop::main().drain();
        return std::exchange(recorder->events, {});
    }

    std::shared_ptr<SocialRecorder> recorder;
};

TEST_F(SocialKitsTest, QQAnswersTheObjectThatIsAuthorising)
{
    // Creating the authorization object registers app id 1001, so the share call below fails as
    // "not installed" rather than "not registered".
    auto first = kit::QQAuthorization::create("1001", recorder);
    // Without the QQ app the kit's own page cannot reach QQ.
    EXPECT_FALSE(first->authorize({ "get_user_info" }, false));
    EXPECT_EQ(drained(), std::vector<std::string> { "no network" });
    EXPECT_EQ(kit::QQApi::sendToQZone({ "http://v/1", "t", "d", "" }), kit::QQApi::kQQNotInstalled);

    kit::QQAuthorization::setQQInstalled(true);
    EXPECT_TRUE(first->authorize({ "get_user_info" }, false));
    // An answer carrying openid OPEN, token TOKEN and an expiry of 100 seconds from the Clock's
    // now.
    auto answer = kit::QQAuthorization::authorizationCallbackURL("OPEN", "TOKEN", 100);
    EXPECT_FALSE(kit::QQApi::handleOpenURL(answer, recorder)) << "the share part takes no authorisation";
    EXPECT_TRUE(kit::QQAuthorization::handleOpenURL(answer));
    EXPECT_TRUE(recorder->events.empty()) << "answers arrive after the call has returned";
    EXPECT_EQ(drained(), std::vector<std::string> { "login" });
    EXPECT_EQ(first->openId(), "OPEN");
    // The expiry is the Clock's current time plus the 100 carried in the answer.
    EXPECT_EQ(first->expirationDate(), kit::Clock::current().now() + 100);
    // A second answer awaits no authorisation: taken and dropped.
    EXPECT_TRUE(kit::QQAuthorization::handleOpenURL(answer));
    EXPECT_TRUE(drained().empty());

    EXPECT_TRUE(first->getUserInfo());
    // answerUserInfo returns how many waiting requests it answered: the one getUserInfo made.
    EXPECT_EQ(kit::QQAuthorization::answerUserInfo({ 0, { { "nickname", "N" } } }), 1u);
    EXPECT_EQ(drained(), std::vector<std::string> { "profile N" });

    // A cancelled authorisation of a new object; the old object hears nothing.
    auto second = kit::QQAuthorization::create("1001", recorder);
    second->authorize({}, false);
    EXPECT_TRUE(kit::QQAuthorization::handleOpenURL(kit::QQAuthorization::cancelledAuthorizationCallbackURL()));
    EXPECT_EQ(drained(), std::vector<std::string> { "cancelled" });
    EXPECT_FALSE(second->openId());
    // The app id was 1001, so a URL under another app's scheme is not taken at all.
    EXPECT_FALSE(kit::QQAuthorization::handleOpenURL("tencent1002://auth?openid=O")) << "another app's id";

    // The logout reaches the delegate even when the object is let go at once.
    second->logout(recorder);
    second.reset();
    EXPECT_EQ(drained(), std::vector<std::string> { "logout" });
}

TEST_F(SocialKitsTest, QQZoneSharesAndTheirResults)
{
    // No QQAuthorization exists yet, so no app is registered and the share is refused.
    EXPECT_EQ(kit::QQApi::sendToQZone({ "http://v/1", "t", "d", "" }), kit::QQApi::kAppNotRegistered);
    auto auth = kit::QQAuthorization::create("1001", recorder);
    kit::QQAuthorization::setQQInstalled(true);
    // An empty URL is refused as kContentNull, even though everything else is set.
    EXPECT_EQ(kit::QQApi::sendToQZone({ "", "t", "d", "" }), kit::QQApi::kContentNull);
    EXPECT_EQ(kit::QQApi::sendToQZone({ "http://v/1", "t", "d", "PNG" }), kit::QQApi::kSendSuccess);
    ASSERT_EQ(kit::QQApi::sentToQZone().size(), 1u);
    EXPECT_EQ(kit::QQApi::sentToQZone()[0].previewImageData, "PNG");
    auto result = kit::QQApi::shareCallbackURL("-4");
    EXPECT_FALSE(kit::QQAuthorization::handleOpenURL(result)) << "the login part takes no share result";
    EXPECT_TRUE(kit::QQApi::handleOpenURL(result, recorder));
    // Both answers are taken, but only one share was sent, so the second brings no event.
    EXPECT_TRUE(kit::QQApi::handleOpenURL(result, recorder));
    EXPECT_EQ(drained(), std::vector<std::string> { "qq share -4" });
}

TEST_F(SocialKitsTest, WeChatDeliversOnlyAnswersToItsOwnRequests)
{
    // The registered id becomes the scheme of every WeChat answer URL.
    kit::WeChatKit::registerApp("wx5");
    EXPECT_FALSE(kit::WeChatKit::sendAuthRequest("snsapi_userinfo", "123")) << "not installed";
    kit::WeChatKit::setWXAppInstalled(true);
    EXPECT_TRUE(kit::WeChatKit::sendAuthRequest("snsapi_userinfo", "123"));
    // The scheme is the application id itself.
    EXPECT_TRUE(kit::WeChatKit::authorizationCallbackURL(0, "C").starts_with("wx5://oauth?"));
    // An answer with a state that no request sent is taken and dropped.
    EXPECT_TRUE(kit::WeChatKit::handleOpenURL("wx5://oauth?code=X&errCode=0&state=999", recorder));
    EXPECT_TRUE(drained().empty());
    EXPECT_TRUE(kit::WeChatKit::handleOpenURL(kit::WeChatKit::authorizationCallbackURL(0, "C"), recorder));
    // The event reads code C followed by errCode 0.
    EXPECT_EQ(drained(), std::vector<std::string> { "wechat auth C0" });

    EXPECT_TRUE(kit::WeChatKit::sendShareRequest({ 0, "t", "d", "http://v/1", "" }));
    // A different app id's scheme, and a host the kit does not handle, are both left for other
    // handlers.
    EXPECT_FALSE(kit::WeChatKit::handleOpenURL("wx6://share?errCode=0", recorder));
    EXPECT_FALSE(kit::WeChatKit::handleOpenURL("wx5://pay?errCode=0", recorder));
    // A delegate gone by the time the answer arrives hears nothing.
    auto gone = std::make_shared<SocialRecorder>();
    // The answer is taken and the share is counted as answered. The delegate is released before
    // the drain, so nothing is delivered.
    EXPECT_TRUE(kit::WeChatKit::handleOpenURL(kit::WeChatKit::shareCallbackURL(-2), gone));
    gone.reset();
    kit::RunLoop::main().drain();
    EXPECT_TRUE(kit::WeChatKit::handleOpenURL(kit::WeChatKit::shareCallbackURL(-2), recorder));
    EXPECT_TRUE(drained().empty()) << "the one share was answered already";
}

TEST_F(SocialKitsTest, WeiboReturnsTheRequestsUserInformation)
{
    kit::WeiboKit::registerApp("77");
    kit::WeiboKit::setWeiboAppInstalled(true);
    // The extra user information sent with the request must come back in the answer's
    // requestUserInfo.
    EXPECT_TRUE(kit::WeiboKit::sendAuthorizeRequest("http://r", "all", { { "SSO_From", "sinaLogin" } }));
    // An answer with status 0, user id 5566, token T and an expiry of 60.
    EXPECT_TRUE(kit::WeiboKit::handleOpenURL(kit::WeiboKit::authorizationCallbackURL(0, "5566", "T", 60), recorder));
    EXPECT_EQ(drained(), std::vector<std::string> { "weibo 0 5566 SSO_From=sinaLogin" });
    // No share request was made, so this answer is taken and dropped.
    EXPECT_TRUE(kit::WeiboKit::handleOpenURL(kit::WeiboKit::shareCallbackURL(0), recorder));
    EXPECT_TRUE(drained().empty()) << "no message was sent";

    std::vector<std::optional<std::string>> names;
    // An empty user id is answered with no user as soon as the run loop runs. The second request
    // waits until answerUserProfile supplies a user.
    kit::WeiboKit::requestUserProfile("", "T", [&](auto user) { names.push_back(user ? user->screenName : "none"); });
    kit::WeiboKit::requestUserProfile("5566", "T", [&](auto user) { names.push_back(user->screenName); });
    kit::RunLoop::main().drain();
    EXPECT_EQ(names, (std::vector<std::optional<std::string>> { "none" }));
    // One waiting request is answered. Its callback runs only on the next drain.
    EXPECT_EQ(kit::WeiboKit::answerUserProfile(kit::WeiboUser { "S", "m", "L", "U" }), 1u);
    kit::RunLoop::main().drain();
    EXPECT_EQ(names, (std::vector<std::optional<std::string>> { "none", "S" }));
}

}
}
