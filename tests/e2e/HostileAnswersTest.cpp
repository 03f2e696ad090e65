// The client against a community that rewrites its answers by rule (tests/peers/community/
// rewrite.js): lists of ten thousand items, long texts, fields of the wrong types, and
// answers that stall. Under each, a person starts the app, signs in where the answers allow
// it, and walks the tabs; every tap acts, and the lists make views only for what shows.
// Answers past the client's cap, however a proxy sends them, end as a failed request ends.

#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/AdView.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TileScrollView.h"

#include <functional>
#include <string_view>
#include <utility>

namespace zun::test {
namespace {

struct Hostility {
    const char* name;
    const char* rules;
    // Whether the login answer must still sign in under the rules; wrong types may refuse it.
    bool signsIn;
};

class HostileAnswersTest : public ShellFixture, public ::testing::WithParamInterface<Hostility> {
protected:
    void SetUp() override
    {
        m_rewrite = GetParam().rules;
        ShellFixture::SetUp();
    }
    // Lets the answers of what was asked arrive and be shown.
    void letAnswersArrive(double seconds) { runFor(seconds); }
    // However long the lists, a strip, the banner and the table hold about a screen of views.
    static void expectAScreenOfViews(const GameViewController& home)
    {
        for (std::int32_t number = GameViewController::kHotGames; number <= GameViewController::kHotUsers; ++number) {
            auto strip = home.strip(number);
            ASSERT_TRUE(strip);
            EXPECT_LE(strip->subviews().size(), 8u) << "strip " << number;
        }
        if (home.ad()) {
            EXPECT_LE(home.ad()->scrollView()->subviews().size(), 3u);
        }
        EXPECT_LE(home.baseTableView()->visibleCells().size(), 20u);
    }
};

TEST_P(HostileAnswersTest, EveryTapActsAndListsMakeViewsOnlyForWhatShows)
{
    launch();
    auto home = visible<GameViewController>();
    ASSERT_TRUE(home);
    letAnswersArrive(3);
    expectAScreenOfViews(*home);

    pressTab(1);
    EXPECT_TRUE(visible<IntroduceViewController>()) << "signed out, the dynamics ask for a sign-in";
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    bool signedIn = runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 20);
    if (GetParam().signsIn) {
        EXPECT_TRUE(signedIn);
    }
    settle();
    if (!signedIn) {
        // The login screen stays and still answers: the games tab comes back at a tap.
        pressTab(0);
        EXPECT_TRUE(visible<GameViewController>());
        return;
    }
    EXPECT_FALSE(visible<IntroduceViewController>());

    // Each tab at a press, with the time for its answers to arrive before the next.
    const std::pair<int, std::function<bool()>> tabs[] = {
        { 1, [&] { return visible<DynamicViewController>() != nullptr; } },
        { 3, [&] { return visible<DiscoverViewController>() != nullptr; } },
        { 4, [&] { return visible<UserCenterViewController>() != nullptr; } },
        { 0, [&] { return visible<GameViewController>() != nullptr; } },
    };
    for (const auto& [tag, shows] : tabs) {
        pressTab(tag);
        EXPECT_TRUE(shows()) << "tab " << tag;
        letAnswersArrive(2);
    }
    expectAScreenOfViews(*home);
    if (std::string_view(GetParam().rules).starts_with("lists")) {
        // The lists really were long, the signed-in user's friends' games among them.
        EXPECT_TRUE(
            runUntil([&] { return home->strip(GameViewController::kFriendsGames)->numberOfTiles() >= 1000; }, 20));
    }
    renderPNG(std::string("-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Rules, HostileAnswersTest,
    ::testing::Values(Hostility { "lists", "lists=10000", true }, Hostility { "strings", "strings=1000", true },
        // A login answer of the wrong types is a failed login (the login manager's tests);
        // here the sign-in goes through so that every other answer is tried with them.
        Hostility { "types", "types,skip=Login/loginAPI", true }, Hostility { "stalls", "stall=1", true }),
    [](const ::testing::TestParamInfo<Hostility>& param) { return std::string(param.param.name); });

// A sign-in answer whose user id is no positive decimal integer, as the community may
// send it by mistake: a failed login, with nothing saved, no announcement on the channel
// and no request made in a wrong user's name.
class WrongUidTest : public ShellFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        m_rewrite = std::string("only=Login/loginAPI,uid=") + GetParam();
        ShellFixture::SetUp();
    }
};

TEST_P(WrongUidTest, TheSignInFailsWithNothingSavedOrSent)
{
    launch();
    settle();
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    EXPECT_TRUE(runUntil([] { return kit::ProgressHUD::isVisible() && kit::ProgressHUD::status() == "网络错误"; }, 20));
    settle(3);
    auto& app = Zun_Application::sharedApplication();
    EXPECT_FALSE(app.isLogin());
    EXPECT_FALSE(app.userid());
    EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount));
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("loginStatus"));
    EXPECT_EQ(community().count(R"("event":"login")"), 0) << "the channel announced a user";
    // No request for a profile went out in anybody's name.
    EXPECT_EQ(community().count(R"("action":"User/getUserInfoByParamAPI")"), 0);
    // The profile tab asks for a sign-in rather than showing a half signed-in account.
    pressTab(4);
    EXPECT_TRUE(visible<IntroduceViewController>());
    EXPECT_FALSE(visible<UserCenterViewController>());
}

// A name for each case of WrongUidTest, in the order of its values.
std::string wrongUidName(const ::testing::TestParamInfo<const char*>& param)
{
    static const char* const kNames[] = { "True", "Zero", "Negative", "Fraction", "TooLarge", "Path", "Blanks" };
    return kNames[param.index];
}

INSTANTIATE_TEST_SUITE_P(Uids, WrongUidTest,
    ::testing::Values(
        "true", R"("0")", R"("-5")", R"("10001.5")", R"("99999999999999999999999")", R"("../../x")", R"(" 10001 ")"),
    wrongUidName);

// Every answer but the sign-in's is made a mebibyte longer than the client takes, and sent
// in one of the ways a proxy sends answers.
class OverCapAnswersTest : public ShellFixture, public ::testing::WithParamInterface<Hostility> {
protected:
    void SetUp() override
    {
        m_rewrite = std::string("big=5242880,skip=Login/loginAPI,") + GetParam().rules;
        ShellFixture::SetUp();
    }
};

TEST_P(OverCapAnswersTest, EachScreenShowsTheNetworkError)
{
    launch();
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 20));
    const std::pair<int, std::function<bool()>> tabs[] = {
        { 1, [&] { return visible<DynamicViewController>() != nullptr; } },
        { 4, [&] { return visible<UserCenterViewController>() != nullptr; } },
    };
    for (const auto& [tag, shows] : tabs) {
        // The errors of the screens before have faded.
        settle(3);
        pressTab(tag);
        EXPECT_TRUE(shows()) << "tab " << tag;
        EXPECT_TRUE(
            runUntil([] { return kit::ProgressHUD::isVisible() && kit::ProgressHUD::status() == "网络错误"; }, 20))
            << "tab " << tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Sending, OverCapAnswersTest,
    ::testing::Values(Hostility { "chunked", "send=chunked", false }, Hostility { "gzip", "send=gzip", false },
        Hostility { "lyingLength", "send=long", false }),
    [](const ::testing::TestParamInfo<Hostility>& param) { return std::string(param.param.name); });

}
}
