// The shell: start-up in its order (the push kit between the automatic login and the
// tabs) and only a new-fan launch payload kept; the push kit's re-register hook; the push
// table (type by setting to badge, notice and alert; signed out nothing); the device token
// and a failed registration; a forced logout returning to the games tab with the login
// screen presented, also when the user centre appears signed out, and the channel's
// forced logout signing out through the login manager; the login screen closing itself
// after a successful login; a saved recording
// opening the recordings list; the new-fans count shown on the user centre; the pages
// that a tapped user head or video thumbnail opens on the selected tab; pushes that come
// before the tabs exist; the screens taken down on terminate; a double click that opens
// one screen and starts nothing on it.

#include "AppDelegate.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/CustomTabBarController.h"
#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Controller/User/PersonalInfoViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Model/Base/BaseObject.h"
#include "Model/Dynamic/DynamicObject.h"
#include "Model/Message/MessageObject.h"
#include "Model/User/UserBody.h"
#include "View/Cell/DynamicCell.h"
#include "View/Cell/Follows_FansCell.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/media/SystemSound.h"
#include "kit/net/SocketIOClient.h"
#include "kit/services/Analytics.h"
#include "kit/services/PushKit.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "support/ScreenFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace zun::test {
namespace {

using json = nlohmann::json;

// The shell builds its own window; the fixture's taps, readers and settling act on it as
// the key window.
class AppDelegateTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        kit::PushKit::reset();
        LoginManager::sharedInstance().setLoginStatus(false);
        server().answerJSON(apiRoute("/Other/saveObject"), R"({"code":1})");
        delegate = std::make_shared<AppDelegate>();
    }
    void TearDown() override
    {
        kit::ViewController::finishPendingTransitions();
        delegate.reset();
        kit::PushKit::reset();
        // The shell set these at launch; no later test may open pages through them.
        UserHeadView::setOpener({});
        GameVideoView::setDefaultOpenVideoPage({});
        ScreenFixture::TearDown();
    }
    // The phone launches the app with the shell as its delegate.
    void launch(kit::LaunchOptions options = {})
    {
        auto& application = kit::Application::sharedApplication();
        application.setDelegate(delegate);
        ASSERT_TRUE(application.launch(options));
    }
    // A new start of the app: a new application, state object and shell; the push kit
    // keeps what the test set on it.
    void relaunch(kit::LaunchOptions options = {})
    {
        kit::ViewController::finishPendingTransitions();
        kit::Application::sharedApplication().reset();
        Zun_Application::resetSharedApplicationForTesting();
        delegate = std::make_shared<AppDelegate>();
        launch(std::move(options));
    }
    void signIn()
    {
        auto& app = Zun_Application::sharedApplication();
        app.setUserid("7");
        app.setIsLogin(true);
    }
    bool hasBadge(int tag) { return delegate->tabButton(tag)->viewWithTag(AppDelegate::kBadgeTag) != nullptr; }
    bool tabBarHidden() { return delegate->tabBarContrller()->tabBar()->isHidden(); }

    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, StartUpBuildsTheFiveTabsAndKeepsOnlyANewFanLaunchPayload)
{
    kit::LaunchOptions options;
    options.remoteNotification = std::make_shared<json>(json { { "type", "1" }, { "uid", "5" }, { "nickname", "N" } });
    launch(options);
    auto tabs = delegate->tabBarContrller();
    ASSERT_EQ(tabs->viewControllers().size(), 5u);
    EXPECT_EQ(kit::Window::keyWindow(), delegate->window());
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<kit::Button>(delegate->tabButton(0))->isSelected());
    // The games home opened the new fan's page over itself.
    auto games = std::dynamic_pointer_cast<kit::NavigationController>(tabs->viewControllers()[0]);
    EXPECT_TRUE(std::dynamic_pointer_cast<GameViewController>(games->viewControllers().front()));
    EXPECT_TRUE(visible<OthersInfoViewController>());
    EXPECT_EQ(Zun_Application::sharedApplication().remoteNotificationInfo().value("uid", ""), "5");
    // Incoming chat has its one receiver from the start, whatever screen shows.
    EXPECT_EQ(SocketIOManager::sharedManager().delegate().get(),
        static_cast<SocketIOManagerCallBack*>(&MessageInbox::sharedInbox()));
    auto const& events = kit::Analytics::events();
    // The start of the kit comes first; the shown screen's page views follow.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, "start");
    EXPECT_EQ(events[2], (kit::Analytics::Event { "checkUpdate", { "有新版本了", "取消", "立即更新" } }));
    // Signed out, the start registers the device once (the games home asks for its lists,
    // and the new fan's page asks for the fan's profile).
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute("/Other/saveObject")).size() == 1; }));
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute("/User/getUserInfoByParamAPI")).size() == 1; }));

    // Signed out, 我 presents the login screen and keeps the marked tab.
    delegate->TabbarButtonPressed(4);
    kit::ViewController::finishPendingTransitions();
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(CustomTabBarController::visibleViewController()));
}

// Keys go to the field of the screen a person sees, never to one on a screen that was left.
TEST_F(AppDelegateTest, TypingReachesOnlyAFieldThatIsShown)
{
    server().answerJSON(apiRoute("/Video/serachAPI"), R"({"code":1,"body":[]})");
    launch();
    auto tabs = delegate->tabBarContrller();
    auto games = std::dynamic_pointer_cast<kit::NavigationController>(tabs->viewControllers()[0]);
    auto home = std::dynamic_pointer_cast<GameViewController>(games->viewControllers().front());
    ASSERT_TRUE(home);
    auto window = delegate->window();
    auto field = home->inputField();
    tap(*field);
    settle();
    window->insertText("ab");
    EXPECT_EQ(field->text(), "ab");

    // Another tab: what is typed there and its Return reach no hidden field.
    tap(*delegate->tabButton(3));
    settle();
    ASSERT_TRUE(visible<DiscoverViewController>());
    window->insertText("cd");
    window->pressReturn();
    settle();
    EXPECT_EQ(field->text(), "ab");
    EXPECT_TRUE(server().requestsTo(apiRoute("/Video/serachAPI")).empty()) << "the hidden field searched";

    // Back on the games tab the search runs; the results screen's keys do not reach it.
    tap(*delegate->tabButton(0));
    settle();
    tap(*field);
    window->insertText("cd");
    window->pressReturn();
    settle();
    // The search may wait its turn behind the launch's requests to the same server.
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute("/Video/serachAPI")).size() == 1u; }));
    EXPECT_FALSE(visible<GameViewController>());
    window->insertText("x");
    window->pressReturn();
    settle();
    EXPECT_EQ(field->text(), "abcd");
    EXPECT_EQ(server().requestsTo(apiRoute("/Video/serachAPI")).size(), 1u);
}

// A killed run's half-written temporary files are cleared at the start: its writes, its
// offline downloads and their parts; those of a run that is still going stay.
TEST_F(AppDelegateTest, StartUpClearsTheTemporaryFilesOfAKilledRun)
{
    auto leftover = kit::Directories::preferences() / "defaults.json.tmp-99999999-1";
    ASSERT_TRUE(kit::writeFileAtomically(leftover, "half"));
    const std::string gone = "99999999";
    const std::string alive = std::to_string(::getpid());
    auto tmp = kit::Directories::tmp();
    struct Case {
        std::filesystem::path file;
        bool removed;
    } cases[] = {
        { tmp / ("voice-" + gone + "-Ab3dE6.png"), true },
        { tmp / ("voice-" + gone + "-Ab3dE6.png.part-" + gone + "-2"), true },
        { tmp / ("voice-" + gone + "-x9Y8z7.amr"), true },
        { tmp / ("voice-" + gone + "-k1L2m3.wav"), true },
        { tmp / ("voice-" + alive + "-Ab3dE6.png"), false },
        { tmp / ("voice-" + alive + "-Ab3dE6.png.part-" + alive + "-1"), false },
        { tmp / "voice-notapid-Ab3dE6.png", false },
        { tmp / "tone.wav", false },
    };
    for (const auto& c : cases)
        std::ofstream(c.file) << "x";
    launch();
    EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(leftover); }));
    EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(cases[0].file); }));
    runFor(0.3);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(c.file), !c.removed) << c.file;
    EXPECT_TRUE(std::filesystem::exists(kit::Directories::preferences() / "defaults.json"));
}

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
    EXPECT_TRUE(kit::SystemSound::played().empty());

    delegate->didReceiveRemoteNotification(application, json { { "type", "3" }, { "title", "V" } });
    EXPECT_EQ(app.systemMsgList()[0].value("text", ""), "评论了你的视频【V】");
    EXPECT_EQ(kit::SystemSound::played(), (std::vector<std::uint32_t> { 4095, 1007 }));

    delegate->didReceiveRemoteNotification(application, json { { "type", 9 } });
    EXPECT_EQ(app.systemMsgList().size(), 3u);
    EXPECT_FALSE(app.systemMsgList()[0].contains("text"));
    EXPECT_TRUE(app.receiveRemoteNot());

    // Two new-fan pushes: one badge, a count of 2; opening the fans list removes it.
    delegate->didReceiveRemoteNotification(application, json { { "type", 1 } });
    delegate->didReceiveRemoteNotification(application, json { { "type", 1 } });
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
    EXPECT_EQ(app.systemMsgList().size(), 3u);
}

// Pushes that arrive while the app starts, before its tabs exist, show on the tabs once
// they are made.
TEST_F(AppDelegateTest, PushesBeforeTheTabsExistShowOnceTheTabsAreMade)
{
    signIn();
    auto& application = kit::Application::sharedApplication();
    bool tabsWereThere = true;
    kit::PushKit::setStartObserver([&] {
        tabsWereThere = delegate->tabBarContrller() != nullptr;
        application.receiveRemoteNotification(json { { "type", 1 } });
        application.receiveRemoteNotification(json { { "type", "1" } });
        application.receiveRemoteNotification(json { { "type", 5 } });
    });
    launch();
    EXPECT_FALSE(tabsWereThere);
    EXPECT_EQ(delegate->userCenter()->newFansNum(), 2u);
    auto const& onFans = delegate->tabButton(4)->subviews();
    EXPECT_EQ(std::ranges::count_if(onFans, [](auto const& v) { return v->tag() == AppDelegate::kBadgeTag; }), 1);
    EXPECT_TRUE(hasBadge(1));
    // The waiting pushes went to the tabs once: later ones count on from there.
    application.receiveRemoteNotification(json { { "type", 1 } });
    EXPECT_EQ(delegate->userCenter()->newFansNum(), 3u);
    kit::NotificationCenter::defaultCenter().post("removeNewFansTag", nullptr);
    EXPECT_FALSE(hasBadge(4));
}

// On terminate the shell takes its screens down at once, while the state object still
// lives: the message list, whose going clears the red dot of the state object, goes then
// and not at the end of the process.
TEST_F(AppDelegateTest, TerminatingTakesTheScreensDownWhileTheStateObjectLives)
{
    launch();
    signIn();
    auto& app = Zun_Application::sharedApplication();
    app.insertMessageObject(std::make_shared<MessageObject>("42", "Partner", ""));
    app.setReceiveRemoteNot(true);
    auto games
        = std::dynamic_pointer_cast<kit::NavigationController>(delegate->tabBarContrller()->viewControllers()[0]);
    auto list = MessageViewController::create();
    games->pushViewController(list, false);
    settle();
    std::weak_ptr<MessageViewController> shown = list;
    std::weak_ptr<CustomTabBarController> tabs = delegate->tabBarContrller();
    list.reset();
    games.reset();

    kit::Application::sharedApplication().terminate();
    EXPECT_TRUE(shown.expired());
    EXPECT_TRUE(tabs.expired());
    EXPECT_FALSE(delegate->window());
    EXPECT_FALSE(delegate->userCenter());
    // The list's going was seen by the state object: no unread conversation is left.
    EXPECT_FALSE(app.receiveRemoteNot());
}

TEST_F(AppDelegateTest, TheDeviceTokenIsUploadedAsHexadecimalTextAndAFailureChangesNothing)
{
    launch();
    auto& application = kit::Application::sharedApplication();
    auto& app = Zun_Application::sharedApplication();
    // Signed out, the start registers the device without a token.
    auto registrations = [&] { return server().requestsTo(apiRoute("/Other/saveObject")); };
    ASSERT_TRUE(runUntil([&] { return registrations().size() == 1; }));
    EXPECT_FALSE(registrations().back().formValue("xg_token"));

    // An empty token and a failed registration send nothing and keep no token.
    application.deliverDeviceToken({});
    testing::internal::CaptureStderr();
    application.deliverRegistrationError({ "push", 3010, "remote notifications are not supported" });
    auto logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Error: remote notifications are not supported"), std::string::npos) << logged;
    EXPECT_FALSE(app.deviceToken());

    application.deliverDeviceToken({ 0x0a, 0xff, 0x10 });
    EXPECT_EQ(app.deviceToken(), "0aff10");
    auto withToken = [&] {
        auto requests = server().requests();
        return std::ranges::count_if(requests, [](auto const& r) { return r.formValue("xg_token").has_value(); });
    };
    ASSERT_TRUE(runUntil([&] { return withToken() == 1; }));
    // The start's registration and this one; the empty token and the failure sent none
    // (they went out before this one, so they would have arrived by now).
    EXPECT_EQ(registrations().size(), 2u);
    EXPECT_EQ(registrations().back().formValue("xg_token"), "0aff10");

    // A notification's action only completes.
    EXPECT_TRUE(application.performNotificationAction("ACCEPT_IDENTIFIER", json { { "type", 2 } }));
    EXPECT_TRUE(app.systemMsgList().empty());
}

TEST_F(AppDelegateTest, AForcedLogoutReturnsToTheGamesTabAndPresentsTheLoginScreen)
{
    launch();
    signIn();
    delegate->TabbarButtonPressed(3);
    auto discover
        = std::dynamic_pointer_cast<kit::NavigationController>(delegate->tabBarContrller()->viewControllers()[3]);
    discover->pushViewController(DiscoverViewController::create(), false);
    ASSERT_EQ(discover->viewControllers().size(), 2u);
    kit::NotificationCenter::defaultCenter().post("LogoutBySystemNotification", nullptr);
    kit::ViewController::finishPendingTransitions();
    EXPECT_EQ(discover->viewControllers().size(), 1u);
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(CustomTabBarController::visibleViewController()));
}

TEST_F(AppDelegateTest, TheChannelsForcedLogoutSignsOutThroughTheLoginManager)
{
    launch();
    auto& login = LoginManager::sharedInstance();
    login.setLoginStatus(true);
    ASSERT_TRUE(kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, "pw"));
    signIn();
    auto& app = Zun_Application::sharedApplication();
    app.setNickname("neo");
    app.setUserbody(std::make_shared<UserBody>());
    app.insertMessageObject(std::make_shared<MessageObject>("42", "Partner", ""));
    app.insertSystemNotice(json { { "text", "notice" } });
    app.setReceiveRemoteNot(true);
    ASSERT_FALSE(app.messageList().empty());
    delegate->TabbarButtonPressed(3);
    // What the observers of the sign-out find when each is told.
    std::vector<std::string> seen;
    app.isLoginObservable().observe([&](bool, bool now) {
        seen.push_back(std::string("isLogin ") + (now ? "on" : "off")
            + (app.messageList().empty() && app.systemMsgList().empty() && !app.userid() ? ", emptied" : ""));
    });
    kit::NotificationCenter::defaultCenter().addObserver(this, "LogoutBySystemNotification",
        [&](auto const&) { seen.push_back(app.isLogin() ? "posted signed in" : "posted signed out"); });

    // The account signs in on another device.
    auto client = SocketIOManager::sharedManager().socketIO();
    ASSERT_TRUE(client && client->delegate());
    client->delegate()->didReceiveEvent(*client, "cmd", json::array({ json::object() }));
    kit::ViewController::finishPendingTransitions();
    kit::NotificationCenter::defaultCenter().removeObserver(this);

    EXPECT_EQ(seen, (std::vector<std::string> { "isLogin off, emptied", "posted signed out" }));
    EXPECT_FALSE(app.isLogin());
    EXPECT_FALSE(app.receiveRemoteNot());
    EXPECT_TRUE(app.messageList().empty());
    EXPECT_TRUE(app.messageDict().empty());
    EXPECT_TRUE(app.systemMsgList().empty());
    EXPECT_FALSE(app.userid());
    EXPECT_FALSE(app.nickname());
    EXPECT_FALSE(app.userbody());
    EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount));
    EXPECT_FALSE(login.loginStatus());
    EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("loginStatus"));
    // The shell returns to the games tab with the login screen presented, as before.
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_TRUE(visible<IntroduceViewController>());
    SocketIOManager::sharedManager().waitUntilIdle();
}

// The login screen closes itself when a login succeeds, whichever way the user signed in;
// one with another screen over it, or one that is not shown, stays as it is.
TEST_F(AppDelegateTest, ASuccessfulLoginClosesThePresentedLoginScreen)
{
    // A port nobody listens on: the channel's connection attempt after a login fails quietly.
    kit::Settings::set("messageServerHost", "127.0.0.1:1");
    server().answerJSON(apiRoute("/Login/loginAPI"), R"({"code":1,"body":{"uid":"7","nickname":"Ann"}})");
    server().answerJSON(apiRoute("/Login/loginBySdk"), R"({"code":1,"body":{"uid":"7","nickname":"Ann"}})");
    server().answerJSON(apiRoute("/User/getUserInfoByParamAPI"), R"({"code":1,"body":{"uid":"7"}})");
    struct LoginCase {
        const char* name;
        std::function<void()> login;
    };
    const LoginCase cases[] = {
        { "own account", [] { LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw"); } },
        { "provider",
            [] {
                LoginManager::sharedInstance().setLoginType(LoginManager::kLoginTypeQQ);
                LoginManager::sharedInstance().loginWithData({ { "type", "qq" }, { "openid", "O" }, { "info", "{}" } });
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each start is signed out, so that no automatic login runs.
        LoginManager::sharedInstance().setLoginStatus(false);
        relaunch();
        // Signed out, 我 presents the login screen.
        delegate->TabbarButtonPressed(4);
        settle();
        auto screen = visible<IntroduceViewController>();
        ASSERT_TRUE(screen);
        auto flow = screen->navigationController();
        c.login();
        ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }));
        settle();
        EXPECT_FALSE(delegate->tabBarContrller()->presentedViewController());
        EXPECT_FALSE(visible<IntroduceViewController>());
        EXPECT_FALSE(flow->presentingViewController());
        // The login's last answers arrive before the next start.
        ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().userbody() != nullptr; }));
        SocketIOManager::sharedManager().disConnectSocket();
        SocketIOManager::sharedManager().waitUntilIdle();
    }

    // A screen pushed over the login screen keeps the presentation open; signing out
    // closes nothing either.
    LoginManager::sharedInstance().setLoginStatus(false);
    relaunch();
    delegate->TabbarButtonPressed(4);
    settle();
    auto screen = visible<IntroduceViewController>();
    ASSERT_TRUE(screen);
    auto flow = screen->navigationController();
    auto over = DiscoverViewController::create();
    flow->pushViewController(over, false);
    auto& app = Zun_Application::sharedApplication();
    app.setIsLogin(true);
    settle();
    EXPECT_EQ(delegate->tabBarContrller()->presentedViewController(), flow);
    flow->popViewControllerAnimated(false);
    app.setIsLogin(false);
    settle();
    EXPECT_EQ(delegate->tabBarContrller()->presentedViewController(), flow);
    // A login screen that was never presented ignores the sign-in.
    auto unshown = IntroduceViewController::create();
    auto unshownFlow = CustomNavigationController::create(unshown);
    (void)unshownFlow->view();
    app.setIsLogin(true);
    settle();
    EXPECT_FALSE(unshownFlow->presentingViewController());
    EXPECT_FALSE(delegate->tabBarContrller()->presentedViewController()) << "the shown one closed";
}

TEST_F(AppDelegateTest, StartUpStartsThePushKitBetweenTheAutomaticLoginAndTheTabs)
{
    kit::Settings::set("pushAccessId", "2200123456");
    kit::Settings::set("pushAccessKey", "I7K9Z2Q");
    // A saved WeChat login: the automatic login hands it to the WeChat manager, whose
    // provider login shows "登录中..." at once.
    std::vector<std::string> steps;
    auto& login = LoginManager::sharedInstance();
    login.setLoginStatus(true);
    login.setLoginType(LoginManager::kLoginTypeWeiXin);
    kit::PushKit::setStartObserver([&] {
        auto const& analytics = kit::Analytics::events();
        EXPECT_TRUE(std::ranges::any_of(analytics, [](auto const& e) { return e.kind == "checkUpdate"; }));
        if (kit::ProgressHUD::state() == kit::ProgressHUDState::Spinning && kit::ProgressHUD::status() == "登录中...")
            steps.push_back("autoLogin");
        EXPECT_EQ(kit::Application::sharedApplication().remoteNotificationRegistrations(), 0u);
        EXPECT_FALSE(delegate->tabBarContrller()) << "the tabs come after the push kit";
        steps.push_back("push");
    });
    testing::internal::CaptureStderr();
    launch();
    auto logged = testing::internal::GetCapturedStderr();

    EXPECT_EQ(steps, (std::vector<std::string> { "autoLogin", "push" }));
    EXPECT_EQ(kit::PushKit::accessId(), 2200123456u);
    EXPECT_EQ(kit::PushKit::accessKey(), "I7K9Z2Q");
    EXPECT_EQ(logged.find("I7K9Z2Q"), std::string::npos) << "the access key is never logged";
    // The kit ran the hook at once: the device asked for remote notifications.
    EXPECT_EQ(kit::PushKit::events(),
        (std::vector<kit::PushKit::Event> {
            { "startApp", { "2200123456" } }, { "initForReregister", {} }, { "reregister", {} } }));
    EXPECT_EQ(kit::Application::sharedApplication().remoteNotificationRegistrations(), 1u);
    EXPECT_TRUE(delegate->tabBarContrller());

    // A setting that is no 32-bit unsigned number starts the kit with 0 and says so.
    struct IdCase {
        const char* setting;
        std::uint32_t id;
        const char* logged;
    };
    const IdCase cases[] = {
        { "4294967295", 4294967295u, nullptr },
        { "4294967296", 0, "not a 32-bit unsigned number" },
        { "-1", 0, "not a 32-bit unsigned number" },
        { "12ab", 0, "not a 32-bit unsigned number" },
        { "", 0, "pushAccessId is not set" },
    };
    login.setLoginStatus(false);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.setting);
        kit::Settings::set("pushAccessId", c.setting);
        testing::internal::CaptureStderr();
        relaunch();
        auto text = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(kit::PushKit::isStarted());
        EXPECT_EQ(kit::PushKit::accessId(), c.id);
        if (c.logged)
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("pushAccessId"), std::string::npos) << text;
    }
}

TEST_F(AppDelegateTest, TheReregisterHookRegistersByStatusAndSystemVersion)
{
    constexpr unsigned kAll
        = kit::RemoteNotificationType::Badge | kit::RemoteNotificationType::Sound | kit::RemoteNotificationType::Alert;
    kit::UserNotificationAction accept { "ACCEPT_IDENTIFIER", "Accept", kit::UserNotificationActivationMode::Foreground,
        false, false };
    kit::UserNotificationSettings withCategory { kAll, { { "INVITE_CATEGORY", { accept }, { accept } } } };
    struct HookCase {
        bool unregistered;
        const char* version;
        unsigned registrations;
        unsigned types;
        std::optional<kit::UserNotificationSettings> settings;
    };
    const HookCase cases[] = {
        { true, "8.0", 0, 0, std::nullopt },
        { true, "7.1", 0, 0, std::nullopt },
        { false, "7.1.2", 1, kAll, std::nullopt },
        { false, "8.0", 1, kAll, withCategory },
        { false, "9.3", 1, kAll, withCategory },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.unregistered ? " unregistered" : ""));
        auto profile = kit::Device::currentDevice().profile();
        profile.systemVersion = c.version;
        kit::Device::currentDevice().setProfile(profile);
        kit::PushKit::reset();
        kit::PushKit::setUnregistered(c.unregistered);
        relaunch();
        auto& application = kit::Application::sharedApplication();
        EXPECT_EQ(application.remoteNotificationRegistrations(), c.registrations);
        EXPECT_EQ(application.enabledRemoteNotificationTypes(), c.types);
        EXPECT_EQ(application.userNotificationSettings(), c.settings);
    }

    // The service may run the hook again later; the user's unregistering still holds.
    kit::PushKit::setUnregistered(true);
    kit::PushKit::reregister();
    EXPECT_EQ(kit::Application::sharedApplication().remoteNotificationRegistrations(), 1u);
    kit::PushKit::setUnregistered(false);
    kit::PushKit::reregister();
    EXPECT_EQ(kit::Application::sharedApplication().remoteNotificationRegistrations(), 2u);
}

TEST_F(AppDelegateTest, TheGamesHomeOpensTheUserOfANewFanLaunchPushWithUidAndNickname)
{
    struct LaunchCase {
        json payload;
        std::optional<std::pair<std::string, std::string>> opened;
    };
    const LaunchCase cases[] = {
        { json { { "type", "1" }, { "uid", "5" }, { "nickname", "小明" } }, std::pair { "5", "小明" } },
        { json { { "type", 1 }, { "uid", 5 }, { "nickname", "N" } }, std::pair { "5", "N" } },
        { json { { "type", 1 }, { "uid", "5" } }, std::nullopt },
        { json { { "type", 1 }, { "nickname", "N" } }, std::nullopt },
        { json { { "type", 2 }, { "uid", "5" }, { "nickname", "N" } }, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        kit::LaunchOptions options;
        options.remoteNotification = std::make_shared<json>(c.payload);
        relaunch(options);
        settle();
        auto games
            = std::dynamic_pointer_cast<kit::NavigationController>(delegate->tabBarContrller()->viewControllers()[0]);
        auto page = visible<OthersInfoViewController>();
        if (!c.opened) {
            EXPECT_FALSE(page);
            EXPECT_EQ(games->viewControllers().size(), 1u);
            EXPECT_FALSE(tabBarHidden());
            continue;
        }
        ASSERT_TRUE(page);
        EXPECT_EQ(games->viewControllers().size(), 2u);
        EXPECT_EQ(page->uid(), c.opened->first);
        EXPECT_EQ(page->nickname(), c.opened->second);
        EXPECT_TRUE(tabBarHidden());
        // The payload stays where the shell put it.
        EXPECT_EQ(Zun_Application::sharedApplication().remoteNotificationInfo(), c.payload);
        // The page is what the person sees: its back button answers and the games show.
        tap(*page->returnBtn());
        settle();
        EXPECT_TRUE(visible<GameViewController>());
        EXPECT_FALSE(tabBarHidden());
    }
}

// A games home that counts when it would fetch its game strips.
class CountingGames : public GameViewController {
public:
    static std::shared_ptr<CountingGames> create() { return std::shared_ptr<CountingGames>(new CountingGames()); }
    void refetchGameStrips(std::string_view keyPath) override { refetches.emplace_back(keyPath); }
    std::vector<std::string> refetches;
};

TEST_F(AppDelegateTest, TheGamesHomeRefetchesItsStripsOnSignInNoticesAndNewGameCounts)
{
    auto& app = Zun_Application::sharedApplication();
    auto games = CountingGames::create();
    app.setIsLogin(true);
    EXPECT_TRUE(games->refetches.empty()) << "observation starts with the view";
    (void)games->view();

    app.setIsLogin(true); // a second sign-in notice counts as well
    app.setIsLogin(false);
    app.setMyGamesCount(0); // unchanged
    app.setMyGamesCount(3);
    EXPECT_EQ(games->refetches, (std::vector<std::string> { "isLogin", "isLogin", "myGamesCount" }));

    games.reset();
    app.setIsLogin(true);
    app.setMyGamesCount(4);
}

TEST_F(AppDelegateTest, TheUserCentreAppearingSignedOutSendsTheUserBackToTheLoginScreen)
{
    launch();
    signIn();
    tap(*delegate->tabButton(4));
    settle();
    ASSERT_EQ(delegate->selectedTabBarIndex(), 4u);
    int posted = 0;
    kit::NotificationCenter::defaultCenter().addObserver(
        this, "LogoutBySystemNotification", [&](auto const&) { ++posted; });

    // Signed out on a screen pushed from the user centre; going back shows the centre.
    auto centre = delegate->userCenter()->navigationController();
    centre->pushViewController(MyRecordsViewController::create(), false);
    Zun_Application::sharedApplication().setIsLogin(false);
    auto records = visible<MyRecordsViewController>();
    ASSERT_TRUE(records);
    tap(*records->returnBtn());
    settle();

    EXPECT_EQ(posted, 1);
    EXPECT_EQ(centre->viewControllers().size(), 1u);
    EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
    EXPECT_EQ(delegate->tabBarContrller()->selectedIndex(), 0u);
    EXPECT_TRUE(visible<IntroduceViewController>());
    EXPECT_EQ(delegate->userCenter()->appearanceState(), kit::AppearanceState::Disappeared);
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(AppDelegateTest, ASavedRecordingOpensTheRecordingsListFromAnyOtherTab)
{
    struct RecordingCase {
        const char* name;
        bool signedIn;
        int markedTab;
        bool opensList;
    };
    const RecordingCase cases[] = {
        { "from the games tab", true, 0, true },
        { "from the discover tab", true, 3, true },
        { "on the user centre", true, 4, false },
        { "signed out", false, 0, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        if (c.signedIn)
            signIn();
        tap(*delegate->tabButton(c.markedTab));
        settle();
        ASSERT_EQ(delegate->selectedTabBarIndex(), static_cast<std::size_t>(c.markedTab));
        auto centre = delegate->userCenter();

        kit::NotificationCenter::defaultCenter().post("RecordMyScreenComplete", nullptr);
        settle();
        auto& app = Zun_Application::sharedApplication();
        if (c.opensList) {
            EXPECT_EQ(delegate->selectedTabBarIndex(), 4u);
            EXPECT_TRUE(visible<MyRecordsViewController>());
            EXPECT_TRUE(tabBarHidden());
            EXPECT_FALSE(app.autoEnterMyRecords()) << "the flag is spent";
        } else if (c.signedIn) {
            EXPECT_EQ(delegate->selectedTabBarIndex(), 4u);
            EXPECT_EQ(visible<UserCenterViewController>(), centre);
            EXPECT_FALSE(app.autoEnterMyRecords());
        } else {
            // The centre appears signed out and the shell returns to the login flow.
            EXPECT_EQ(delegate->selectedTabBarIndex(), 0u);
            EXPECT_EQ(delegate->tabBarContrller()->selectedIndex(), 0u);
            EXPECT_TRUE(visible<IntroduceViewController>());
        }
    }
}

// A double click, as `xdotool click --repeat 2 --delay 80` makes it, opens one screen: the
// second press comes while the screen comes in and is dropped, so it starts nothing on it
// (a recording on the record page's button under the middle tab, a second page from the
// row under the one clicked).
TEST_F(AppDelegateTest, ADoubleClickOpensOneScreenAndItsSecondPressStartsNothingThere)
{
    launch();
    signIn();
    std::string list;
    for (int n = 1; n <= 12; ++n)
        list += std::string(n > 1 ? "," : "") + R"({"gid":")" + std::to_string(n) + R"(","title":"游戏)"
            + std::to_string(n) + "\"}";
    answer("/User/getUserPlayGamesAPI", R"({"code":1,"body":[)" + list + "]}");
    tap(*delegate->tabButton(4));
    settle();
    auto centre = delegate->userCenter();
    auto doubleClick = [&](kit::Point point, const std::function<bool()>& shown) {
        window()->tap(point);
        // What the first click opened shows what it loads before the second click comes.
        EXPECT_TRUE(runUntil(shown));
        advance(0.08);
        window()->tap(point);
        settle();
    };

    auto record = delegate->tabButton(2);
    kit::Rect recordFrame = record->convertRectTo(record->bounds(), nullptr);
    doubleClick({ recordFrame.midX(), recordFrame.midY() }, [] { return true; });
    auto flow
        = std::dynamic_pointer_cast<kit::NavigationController>(delegate->tabBarContrller()->presentedViewController());
    ASSERT_TRUE(flow);
    auto page = std::dynamic_pointer_cast<RecordMyScreenViewController>(flow->topViewController());
    ASSERT_TRUE(page);
    EXPECT_FALSE(flow->presentedViewController());
    EXPECT_FALSE(page->isRecording()) << "the second press started a recording";
    tap(*page->exitButton());
    settle();
    ASSERT_EQ(visibleScreen(), centre);

    auto row = findText("我的游戏");
    ASSERT_TRUE(row);
    kit::Rect rowFrame = row->convertRectTo(row->bounds(), nullptr);
    std::shared_ptr<MyGamesViewController> games;
    doubleClick({ rowFrame.midX(), rowFrame.midY() }, [&] {
        games = visible<MyGamesViewController>();
        window()->layoutIfNeeded();
        return games && games->baseTableView()->numberOfRowsInSection(0) == 12;
    });
    ASSERT_TRUE(games);
    EXPECT_EQ(visibleScreen(), games) << "the second press opened a page from the games list";
    EXPECT_EQ(centre->navigationController()->viewControllers().size(), 2u);
}

TEST_F(AppDelegateTest, ANewFanPushWhileTheUserCentreIsMarkedShowsTheCountAtOnce)
{
    launch();
    signIn();
    auto profile = std::make_shared<UserBody>();
    profile->nickname = "我自己";
    profile->follows_count = 4;
    profile->fans_count = 12;
    Zun_Application::sharedApplication().setUserbody(profile);
    auto& application = kit::Application::sharedApplication();
    auto fansText = [&] {
        auto table = delegate->userCenter()->baseTableView();
        auto cell = std::dynamic_pointer_cast<Follows_FansCell>(
            table ? table->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0)) : nullptr);
        if (!cell)
            return std::string("(no row)");
        auto styled = cell->fans()->currentAttributedTitle();
        return styled ? styled->string() : cell->fans()->currentTitle().value_or("");
    };

    // Pushes while another tab is marked raise the count without touching the table.
    application.receiveRemoteNotification(json { { "type", 1 } });
    EXPECT_EQ(delegate->userCenter()->newFansNum(), 1u);
    tap(*delegate->tabButton(4));
    settle();
    EXPECT_EQ(fansText(), "粉丝(12)+1");

    application.receiveRemoteNotification(json { { "type", "1" } });
    EXPECT_EQ(fansText(), "粉丝(12)+2");
    EXPECT_TRUE(hasBadge(4));
}

TEST_F(AppDelegateTest, ATappedUserHeadOpensTheOwnProfileOrTheUsersPageAndSignedOutOnlyTheLogin)
{
    launch();
    settle();
    signIn();
    auto games
        = std::dynamic_pointer_cast<kit::NavigationController>(delegate->tabBarContrller()->viewControllers()[0]);
    struct HeadCase {
        const char* name;
        std::string uid;
        std::string nickname;
        bool own;
    };
    // The signed-in user is "7"; ids compare as numbers.
    const HeadCase cases[] = {
        { "another user", "5", "小明", false },
        { "the signed-in user", "007", "我自己", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto home = visible<GameViewController>();
        ASSERT_TRUE(home);
        auto head = UserHeadView::create({ 100, 200, 55, 55 }, UserHeadView::Normal);
        head->setUid(c.uid);
        head->setNickname(c.nickname);
        home->view()->addSubview(head);
        tap(*head);
        settle();
        EXPECT_EQ(games->viewControllers().size(), 2u);
        EXPECT_TRUE(tabBarHidden());
        std::shared_ptr<BaseViewController> page;
        if (c.own) {
            page = visible<PersonalInfoViewController>();
            ASSERT_TRUE(page);
        } else {
            auto others = visible<OthersInfoViewController>();
            ASSERT_TRUE(others);
            EXPECT_EQ(others->uid(), c.uid);
            EXPECT_EQ(others->nickname(), c.nickname);
            page = others;
        }
        tap(*page->returnBtn());
        settle();
        head->removeFromSuperview();
    }

    // Signed out, the head presents the login screen and opens nothing.
    Zun_Application::sharedApplication().setIsLogin(false);
    auto home = visible<GameViewController>();
    ASSERT_TRUE(home);
    auto head = UserHeadView::create({ 100, 200, 55, 55 }, UserHeadView::Normal);
    head->setUid("5");
    head->setNickname("小明");
    home->view()->addSubview(head);
    tap(*head);
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(CustomTabBarController::visibleViewController()));
    EXPECT_EQ(games->viewControllers().size(), 1u);
}

TEST_F(AppDelegateTest, ATappedVideoThumbnailOpensTheVideoPageWithWhatItCarries)
{
    launch();
    settle();
    // The thumbnail opens the page on whichever tab is selected.
    delegate->TabbarButtonPressed(3);
    settle();
    auto discover
        = std::dynamic_pointer_cast<kit::NavigationController>(delegate->tabBarContrller()->viewControllers()[3]);
    auto home = visible<DiscoverViewController>();
    ASSERT_TRUE(home);
    auto entry = std::make_shared<BaseObject>();
    auto thumbnail = GameVideoView::create({ 20, 200, 160, 90 });
    thumbnail->setTitle("极限挑战");
    thumbnail->setVid("21");
    thumbnail->setVideoUrl("http://v.example/21.mp4");
    thumbnail->setVideoObj(entry);
    home->view()->addSubview(thumbnail);
    tap(*thumbnail);
    settle();
    auto page = visible<GameVideoPlayerViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(discover->viewControllers().size(), 2u);
    EXPECT_TRUE(tabBarHidden());
    EXPECT_EQ(page->videoTitle(), "极限挑战");
    EXPECT_EQ(page->vid(), "21");
    EXPECT_EQ(page->videoUrl(), "http://v.example/21.mp4");
    EXPECT_EQ(page->vObj(), entry);
    tap(*page->returnBtn());
    settle();
    EXPECT_EQ(visibleScreen(), home);
    EXPECT_FALSE(tabBarHidden());
}

TEST_F(AppDelegateTest, TabButtonsShowTheirPictureAboveTheirTitleWithinTheBar)
{
    launch();
    for (int tag : { 0, 1, 3, 4 }) {
        SCOPED_TRACE(tag);
        auto button = std::dynamic_pointer_cast<kit::Button>(delegate->tabButton(tag));
        ASSERT_TRUE(button);
        button->layoutIfNeeded();
        kit::Rect title = button->titleLabel()->frame();
        EXPECT_LE(title.maxY(), button->bounds().height()) << "the title leaves the bar";
        for (unsigned state : { kit::ControlState::Normal, kit::ControlState::Selected }) {
            auto picture = button->backgroundImageForState(state);
            ASSERT_TRUE(picture);
            // The picture's glyph ink lies wholly above the title's line: the rows the
            // title covers hold the bar's colour alone, and the rows above hold ink.
            double scale = picture->scale();
            std::uint32_t bar = picture->pixelAt(0, picture->pixelHeight() - 1);
            auto inkInRows = [&](double top, double bottom) {
                for (int y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale); ++y)
                    for (int x = 0; x < picture->pixelWidth(); ++x)
                        if (picture->pixelAt(x, y) != bar)
                            return true;
                return false;
            };
            EXPECT_FALSE(inkInRows(title.minY(), title.maxY())) << "the picture runs into the title";
            EXPECT_TRUE(inkInRows(0, title.minY())) << "the picture shows nothing above the title";
        }
    }
}

// A long feed that came while another tab showed is shown at the tap on its tab having
// measured only the rows that show; the rest follows between events.
TEST_F(AppDelegateTest, ATapOnTheDynamicsTabShowsALongFeedHavingMeasuredOnlyWhatShows)
{
    constexpr int kItems = 3000;
    json body = json::array();
    for (int i = 0; i < kItems; ++i) {
        body.push_back(
            { { "id", std::to_string(i) }, { "uid", "5" }, { "d_type", "1" }, { "content", "动态" + std::to_string(i) },
                { "title", "视频" + std::to_string(i) }, { "nickname", "作者" }, { "create_time", "0" } });
    }
    server().hold(apiRoute("/Other/getMyDync"), StandInAnswer::json(json { { "code", 1 }, { "body", body } }.dump()));
    launch();
    signIn();
    tap(*delegate->tabButton(1));
    settle();
    auto feed = visible<DynamicViewController>();
    ASSERT_TRUE(feed);
    ASSERT_TRUE(runUntil([&] { return server().requestsTo(apiRoute("/Other/getMyDync")).size() == 1; }));
    tap(*delegate->tabButton(0));
    settle();
    ASSERT_FALSE(visible<DynamicViewController>());
    server().release();
    ASSERT_TRUE(runUntil([&] { return feed->dynamic() && feed->dynamic()->body; }));
    const auto& items = *feed->dynamic()->body;
    ASSERT_EQ(items.size(), std::size_t(kItems));
    std::size_t texts = 0;
    for (const auto& item : items)
        texts += kit::utf16Length(DynamicCell::rowText(*item));

    // The tap, up to the frame that shows the tab.
    const auto laid = kit::TextLayout::charactersLaidOut();
    tap(*delegate->tabButton(1));
    kit::ViewController::finishPendingTransitions();
    ASSERT_TRUE(window()->render());
    EXPECT_LT(kit::TextLayout::charactersLaidOut() - laid, texts / 10) << "the tap measured the whole feed";
    ASSERT_EQ(visible<DynamicViewController>(), feed);
    EXPECT_TRUE(findText(DynamicCell::rowText(*items.front())));

    auto table = feed->baseTableView();
    ASSERT_TRUE(runUntil([&] {
        window()->layoutIfNeeded();
        return table->estimatedRowCount() == 0;
    }));
    table->setContentOffset(table->maximumContentOffset());
    window()->layoutIfNeeded();
    EXPECT_TRUE(findText(DynamicCell::rowText(*items.back())));
}

}
}
