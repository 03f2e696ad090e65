// The shell: start-up builds the five tabs and keeps only a new-fan launch payload; the
// push table (type by setting to badge, notice and alert; signed out nothing); the device
// token; a forced logout returning to the games tab with the login screen presented.

#include "AppDelegate.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/CustomTabBarController.h"
#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/media/SystemSound.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "support/ServerFixture.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

using json = nlohmann::json;

// Each test gets a new AppDelegate over singletons that are reset first, so sounds, analytics
// events and message lists from an earlier test never show up in the counts. Every test starts
// signed out.
class AppDelegateTest : public ServerFixture {
protected:
    void SetUp() override
    {
        // The base fixture runs first, because server() must exist before a route can be answered.
        ServerFixture::SetUp();
        kit::Application::sharedApplication().reset();
        kit::SystemSound::reset();
        kit::Analytics::reset();
        Zun_Application::resetSharedApplicationForTesting();
        LoginManager::sharedInstance().setLoginStatus(false);
        server().answerJSON(apiRoute("/Other/saveObject"), R"({"code":1})");
        delegate = std::make_shared<AppDelegate>();
    }
    // Pending transitions are finished while the delegate is still alive, and only then is it
    // released, followed by the application it was attached to.
    void TearDown() override
    {
        kit::ViewController::finishPendingTransitions();
        delegate.reset();
        kit::Application::sharedApplication().reset();
        ServerFixture::TearDown();
    }
    // A failed ASSERT inside this helper returns only from the helper, so the calling test keeps
    // running after a failed launch.
    void launch(kit::LaunchOptions options = {})
    {
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(kit::Application::sharedApplication(), options));
    }
    // Marks the shared application as signed in directly. The push handling checks that flag, and
    // a signed-out app drops pushes, as the first push below shows.
    void signIn()
    {
        auto& app = Zun_Application::sharedApplication();
        app.setUserid("7");
        app.setIsLogin(true);
    }
    // Looks the badge up by its tag under the tab's button.
    bool hasBadge(int tag) { return delegate->tabButton(tag)->viewWithTag(AppDelegate::kBadgeTag) != nullptr; }

    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, StartUpBuildsTheFiveTabsAndKeepsOnlyANewFanLaunchPayload)
{
    kit::LaunchOptions options;
    // The type is the string "1", and the test expects the payload's uid to be kept afterwards.
    options.remoteNotification = std::make_shared<json>(json { { "type", "1" }, { "uid", "5" }, { "nickname", "N" } });
    launch(options);
    auto tabs = delegate->tabBarContrller();
    ASSERT_EQ(tabs->viewControllers().size(), 5u);
    EXPECT_EQ(kit::Window::keyWindow(), delegate->window());
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<kit::Button>(delegate->tabButton(0))->isSelected());
    EXPECT_TRUE(std::dynamic_pointer_cast<GameViewController>(CustomTabBarController::visibleViewController()));
    EXPECT_EQ(Zun_Application::sharedApplication().remoteNotificationInfo().value("uid", ""), "5");
    auto const& events = kit::Analytics::events();
    // The start of the kit comes first; the shown screen's page views follow.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, "start");
    // Index 2 is the update alert, recorded with its title and its two button titles; index 1 is
    // not checked.
    EXPECT_EQ(events[2], (kit::Analytics::Event { "checkUpdate", { "有新版本了", "取消", "立即更新" } }));
    // Signed out, the start registers the device only.
    ASSERT_TRUE(runUntil([&] { return server().requestCount() == 1; }));

    // Signed out, 我 presents the login screen and keeps the marked tab.
    delegate->TabbarButtonPressed(4);
    // Without this the presented login screen would not yet be the visible controller.
    kit::ViewController::finishPendingTransitions();
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(CustomTabBarController::visibleViewController()));
}

// The type arrives both as a number and as a string, and both forms are accepted.
TEST_F(AppDelegateTest, PushesFollowTheTableOfTypesAndSettings)
{
    launch();
    auto& app = Zun_Application::sharedApplication();
    auto& application = kit::Application::sharedApplication();

    // Signed out: nothing at all.
    delegate->didReceiveRemoteNotification(application, json { { "type", 2 }, { "title", "T" } });
    EXPECT_TRUE(app.systemMsgList().empty());
    EXPECT_TRUE(kit::SystemSound::played().empty());

    signIn();
    app.setSendflowerPush(false);
    delegate->didReceiveRemoteNotification(
        application, json { { "type", 2 }, { "title", "T" }, { "vid", "3" }, { "xg", { { "ts", 99 } } } });
    ASSERT_EQ(app.systemMsgList().size(), 1u);
    EXPECT_EQ(app.systemMsgList()[0].value("text", ""), "送了一朵花给你的视频【T】");
    EXPECT_EQ(app.systemMsgList()[0].value("time", ""), "99");
    EXPECT_FALSE(app.systemMsgList()[0].contains("uid"));
    // Flower pushes are switched off, so the entry is stored but no sound plays.
    EXPECT_TRUE(kit::SystemSound::played().empty());

    delegate->didReceiveRemoteNotification(application, json { { "type", "3" }, { "title", "V" } });
    // The newest entry is inserted at index 0. This comment push plays two system sounds, in the
    // order checked.
    EXPECT_EQ(app.systemMsgList()[0].value("text", ""), "评论了你的视频【V】");
    EXPECT_EQ(kit::SystemSound::played(), (std::vector<std::uint32_t> { 4095, 1007 }));

    delegate->didReceiveRemoteNotification(application, json { { "type", 9 } });
    // Type 9 still adds an entry, one without text, and sets the received flag.
    EXPECT_EQ(app.systemMsgList().size(), 3u);
    EXPECT_FALSE(app.systemMsgList()[0].contains("text"));
    EXPECT_TRUE(app.receiveRemoteNot());

    // Two new-fan pushes: one badge, a count of 2; opening the fans list removes it.
    delegate->didReceiveRemoteNotification(application, json { { "type", 1 } });
    delegate->didReceiveRemoteNotification(application, json { { "type", 1 } });
    // The count reaches 2 while only one badge is added to the button.
    EXPECT_EQ(delegate->userCenter()->newFansNum(), 2u);
    auto const& onFans = delegate->tabButton(4)->subviews();
    EXPECT_EQ(std::ranges::count_if(onFans, [](auto const& v) { return v->tag() == AppDelegate::kBadgeTag; }), 1);
    kit::NotificationCenter::defaultCenter().post("removeNewFansTag", nullptr);
    EXPECT_FALSE(hasBadge(4));

    // A new dynamic: one badge, removed when the tab is opened.
    delegate->didReceiveRemoteNotification(application, json { { "type", 5 } });
    EXPECT_TRUE(hasBadge(1));
    delegate->TabbarButtonPressed(1);
    EXPECT_FALSE(hasBadge(1));
    EXPECT_EQ(delegate->selectedTabBarIndex(), 1u);
    // New-fan and dynamic pushes leave the message list unchanged.
    EXPECT_EQ(app.systemMsgList().size(), 3u);
}

TEST_F(AppDelegateTest, TheDeviceTokenIsUploadedAsHexadecimalText)
{
    launch();
    // Waiting for the start-up request first makes the count of 2 below the token upload.
    ASSERT_TRUE(runUntil([&] { return server().requestCount() == 1; }));
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(kit::Application::sharedApplication(), {});
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(
        kit::Application::sharedApplication(), { 0x0a, 0xff, 0x10 });
    // Each byte becomes two lower-case hex digits padded with zero, so 0x0a gives "0a". The
    // earlier empty token does not appear in the result.
    EXPECT_EQ(Zun_Application::sharedApplication().deviceToken(), "0aff10");
    kit::Application::sharedApplication().setApplicationIconBadgeNumber(3);
    // Becoming active clears the icon badge and sends the stored token as xg_token.
    delegate->applicationDidBecomeActive(kit::Application::sharedApplication());
    EXPECT_EQ(kit::Application::sharedApplication().applicationIconBadgeNumber(), 0);
    ASSERT_TRUE(runUntil([&] { return server().requestCount() == 2; }));
    EXPECT_EQ(server().lastRequest()->formValue("xg_token"), "0aff10");
}

TEST_F(AppDelegateTest, AForcedLogoutReturnsToTheGamesTabAndPresentsTheLoginScreen)
{
    launch();
    signIn();
    delegate->TabbarButtonPressed(3);
    auto discover
        = std::dynamic_pointer_cast<kit::NavigationController>(delegate->tabBarContrller()->viewControllers()[3]);
    // A second controller is pushed onto the discover tab's stack, so the logout has something to
    // pop.
    discover->pushViewController(DiscoverViewController::create(), false);
    ASSERT_EQ(discover->viewControllers().size(), 2u);
    kit::NotificationCenter::defaultCenter().post("LogoutBySystemNotification", nullptr);
    kit::ViewController::finishPendingTransitions();
    // The logout pops the stack back to its root, selects tab 0 and presents the login screen.
    EXPECT_EQ(discover->viewControllers().size(), 1u);
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(CustomTabBarController::visibleViewController()));
}

}
}
