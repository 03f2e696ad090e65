/*
 * Drives the application singleton through launch, push registration, URL handling, suspend and
 * resume, status bar and orientation state, and termination around background tasks.
 * RecordingDelegate appends one string per callback, so tests compare the whole callback sequence
 * in order. The fixture resets the application before and after each test, and the device after,
 * because both are shared singletons whose state would otherwise carry into the next test. The
 * quit tests step the fixture's clock from work posted to the main queue, which the quit keeps
 * running while it waits.
 */
#include "kit/ui/Application.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "support/Fixture.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace kit;

namespace {

// An app delegate that writes down what the application told it, in order.
class RecordingDelegate : public ApplicationDelegate {
public:
    // Builds the full launch state: records any push payload, creates a key window with a
    // navigation root, turns on the network indicator, and registers notification settings and
    // push. Returning true is what launch() reports to the test.
    bool didFinishLaunchingWithOptions(Application& app, const LaunchOptions& options) override
    {
        calls.push_back("launch");
        if (options.remoteNotification)
            launchPayload = *options.remoteNotification;
        window = ApplicationWindow::create(Screen::mainScreen().bounds());
        window->setRootViewController(NavigationController::create(ViewController::create()));
        app.setNetworkActivityIndicatorVisible(true);
        // The three types together give the value recorded as "settings 7".
        app.registerUserNotificationSettings(
            { RemoteNotificationType::Badge | RemoteNotificationType::Sound | RemoteNotificationType::Alert,
                { { "INVITE_CATEGORY", {}, {} } } });
        app.registerForRemoteNotifications();
        window->setBackgroundColor(Color::black());
        window->makeKeyAndVisible();
        return true;
    }
    void didRegisterUserNotificationSettings(Application&, const UserNotificationSettings& settings) override
    {
        calls.push_back("settings " + std::to_string(settings.types));
    }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::vector<std::uint8_t>& token) override
    {
        calls.push_back("token " + std::to_string(token.size()));
    }
    void didFailToRegisterForRemoteNotificationsWithError(Application&, const Error& error) override
    {
        calls.push_back("token failed " + error.message);
    }
    void didReceiveRemoteNotification(Application&, const nlohmann::json& payload) override
    {
        calls.push_back("push " + payload.value("type", std::string("?")));
    }
    void handleActionWithIdentifier(Application&, const std::string& identifier, const nlohmann::json&,
        std::function<void()> completionHandler) override
    {
        calls.push_back("action " + identifier);
        completionHandler();
    }
    bool openURL(Application&, const std::string& url, const std::string& source, const nlohmann::json&) override
    {
        calls.push_back("url " + url + " from " + source);
        return url.starts_with("wx");
    }
    void applicationWillResignActive(Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(Application& app) override
    {
        calls.push_back("foreground");
        // While coming back to the foreground, the app must already read as Inactive, not yet
        // Active.
        EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    }
    void applicationDidBecomeActive(Application& app) override
    {
        calls.push_back("active");
        // Each activation clears the badge. That is why both the 3 set before launch and the 9 set
        // before resume read back as 0.
        app.setApplicationIconBadgeNumber(0);
    }
    void applicationWillTerminate(Application&) override { calls.push_back("terminate"); }

    std::vector<std::string> calls;
    nlohmann::json launchPayload;
    std::shared_ptr<ApplicationWindow> window;
};

class ApplicationTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        Application::sharedApplication().reset();
    }
    void TearDown() override
    {
        Application::sharedApplication().reset();
        // The device is reset here too, because the orientation test changes its orientation and
        // notification state.
        Device::currentDevice().reset();
        Fixture::TearDown();
    }
};

TEST_F(ApplicationTest, APhoneDrivesTheDelegateThroughItsLife)
{
    auto& app = Application::sharedApplication();
    auto delegate = std::make_shared<RecordingDelegate>();
    app.setDelegate(delegate);
    app.setApplicationIconBadgeNumber(3);

    LaunchOptions options;
    options.remoteNotification = std::make_shared<nlohmann::json>(nlohmann::json { { "type", "1" }, { "uid", "7" } });
    // The payload given in the launch options reaches the delegate's launch call.
    EXPECT_TRUE(app.launch(options));
    EXPECT_EQ(delegate->launchPayload["uid"], "7");
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_EQ(app.remoteNotificationRegistrations(), 1u);
    ASSERT_TRUE(app.userNotificationSettings());
    ASSERT_EQ(app.userNotificationSettings()->categories.size(), 1u);
    EXPECT_EQ(app.userNotificationSettings()->categories[0].identifier, "INVITE_CATEGORY");
    EXPECT_EQ(app.keyWindow(), delegate->window);
    EXPECT_EQ(app.windows().size(), 1u);
    // The window takes the main screen's bounds, 320 by 568.
    EXPECT_EQ(delegate->window->bounds(), Rect(0, 0, 320, 568));
    EXPECT_TRUE(delegate->window->rootViewController()->isVisible());

    // Four bytes are recorded as "token 4".
    app.deliverDeviceToken({ 1, 2, 3, 4 });
    app.deliverRegistrationError({ "push", 3010, "no push on this machine" });
    app.receiveRemoteNotification({ { "type", "5" } });
    EXPECT_TRUE(app.performNotificationAction("ACCEPT_IDENTIFIER", { { "type", "2" } }));
    EXPECT_TRUE(app.handleOpenURL("wx123://oauth?code=1", "com.tencent.xin", nullptr));
    EXPECT_FALSE(app.handleOpenURL("other://x", "com.other", nullptr));

    // The record page sends the app to the home screen; the user comes back later.
    app.suspend();
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    // A second suspend while already in the background adds no callbacks; the expected list holds
    // one "resign" and one "background".
    app.suspend();
    app.setApplicationIconBadgeNumber(9);
    app.resume();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

    // "settings 7" and "active" follow "launch" before any later event; resume gives "foreground"
    // then "active".
    EXPECT_EQ(delegate->calls,
        std::vector<std::string>({ "launch", "settings 7", "active", "token 4", "token failed no push on this machine",
            "push 5", "action ACCEPT_IDENTIFIER", "url wx123://oauth?code=1 from com.tencent.xin",
            "url other://x from com.other", "resign", "background", "foreground", "active" }));
    // The registration error delivered after the token leaves the app not registered.
    EXPECT_FALSE(app.isRegisteredForRemoteNotifications()) << "the failed registration";

    // No other app is here: opening one is recorded and refused.
    EXPECT_FALSE(app.canOpenURL("https://itunes.apple.com/app/id1"));
    EXPECT_FALSE(app.openURL("https://itunes.apple.com/app/id1"));
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>({ "https://itunes.apple.com/app/id1" }));
}

TEST_F(ApplicationTest, StatusBarAndOrientationNotifications)
{
    // A local screen whose status bar preferences the test can change.
    struct Hidden : ViewController {
        bool prefersStatusBarHidden() const override { return hidden; }
        StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }
        bool hidden = false;
    };
    auto screen = std::make_shared<Hidden>();
    auto window = ApplicationWindow::create(Screen::mainScreen().bounds());
    window->setRootViewController(NavigationController::create(screen));
    window->makeKeyAndVisible();
    auto& app = Application::sharedApplication();
    // The status bar follows the navigation controller's visible screen, not the navigation
    // controller itself.
    EXPECT_EQ(app.statusBarViewController(), screen);
    EXPECT_EQ(app.statusBarStyle(), StatusBarStyle::LightContent);
    EXPECT_FALSE(app.isStatusBarHidden());
    screen->hidden = true;
    // The new hidden value takes effect only after the screen asks for an appearance update.
    screen->setNeedsStatusBarAppearanceUpdate();
    EXPECT_TRUE(app.isStatusBarHidden());

    auto& device = Device::currentDevice();
    EXPECT_EQ(device.systemVersion(), "8.0");
    EXPECT_EQ(device.userInterfaceIdiom(), UserInterfaceIdiom::Phone);
    EXPECT_FALSE(device.hasCamera());
    int notes = 0;
    NotificationCenter::defaultCenter().addObserver(
        this, Device::kOrientationDidChangeNotification, [&](const Notification&) { ++notes; });
    device.setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(notes, 0) << "nothing is posted before notifications were asked for";
    device.beginGeneratingDeviceOrientationNotifications();
    // The repeated Portrait posts nothing, so only Portrait and FaceUp count toward 2.
    device.setOrientation(DeviceOrientation::Portrait);
    device.setOrientation(DeviceOrientation::Portrait);
    device.setOrientation(DeviceOrientation::FaceUp);
    EXPECT_EQ(notes, 2);
    device.endGeneratingDeviceOrientationNotifications();
    // After notifications end, the orientation still changes but nothing is posted.
    device.setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(device.orientation(), DeviceOrientation::LandscapeRight);
    NotificationCenter::defaultCenter().removeObserver(this);
}

// A quit waits for the work that the app must not lose: a task begun just before it, whose
// beginning was still on its way to the main loop, and one begun earlier; the main loop
// runs meanwhile, and the delegate hears of the termination once both have ended.
TEST_F(ApplicationTest, AQuitWaitsForTheBackgroundTasksBeforeTheAppTerminates)
{
    auto& app = Application::sharedApplication();
    auto delegate = std::make_shared<RecordingDelegate>();
    app.setDelegate(delegate);
    ASSERT_TRUE(app.launch({}));
    delegate->calls.clear();
    auto& calls = delegate->calls;

    // Begun directly, this is the only task counted when the check below runs, because the late
    // task's begin is still queued.
    auto earlier = app.beginBackgroundTaskWithName("earlier", [&] { calls.push_back("earlier expired"); });
    MainQueue::async([&] {
        auto late = app.beginBackgroundTaskWithName("late", [&] { calls.push_back("late expired"); });
        MainQueue::async([&, late] {
            calls.push_back(std::string("late ends while quitting: ") + (app.isQuitting() ? "yes" : "no"));
            app.endBackgroundTask(late);
            MainQueue::async([&] {
                calls.push_back("earlier ends");
                app.endBackgroundTask(earlier);
            });
        });
    });
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    // terminate() keeps running the main loop until both tasks end. The nested posts run inside
    // it, so isQuitting() already reads true there.
    app.terminate();
    // "terminate" reaches the delegate only after the earlier task ends, and no task hears of
    // expiry.
    EXPECT_EQ(calls, std::vector<std::string>({ "late ends while quitting: yes", "earlier ends", "terminate" }));
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_TRUE(app.isQuitting());
    EXPECT_FALSE(app.isLaunched());
    // Ending a task that is over changes nothing.
    app.endBackgroundTask(earlier);
}

// Past the setting "quitWaitSeconds" on the app's clock the quit goes on: each task still
// running hears that it expired, and the log says what the quit stopped waiting for. With
// the setting at 0 the quit does not wait at all.
TEST_F(ApplicationTest, AQuitStopsWaitingAtItsBound)
{
    for (const char* bound : { "3", "0" }) {
        SCOPED_TRACE(bound);
        auto& app = Application::sharedApplication();
        // The loop reuses the singleton, so each bound starts from a fresh application.
        app.reset();
        auto delegate = std::make_shared<RecordingDelegate>();
        app.setDelegate(delegate);
        ASSERT_TRUE(app.launch({}));
        delegate->calls.clear();
        auto& calls = delegate->calls;
        Settings::set("quitWaitSeconds", bound);
        double start = clock().uptime();
        // Whole seconds of the app's clock since the start, truncated.
        auto waited = [&] { return std::to_string(static_cast<int>(clock().uptime() - start)); };
        app.beginBackgroundTaskWithName("the answer", [&] { calls.push_back("expired after " + waited()); });
        if (std::string(bound) != "0") {
            // What was posted before the quit runs before its wait begins; this posts the
            // steps of the clock for the wait itself.
            MainQueue::async([&] {
                // With the bound at 3, the clock advances by 2 and the task is still waiting. The
                // next 1 reaches the bound, and the expiry sees 3.
                MainQueue::async([&] {
                    advance(2);
                    MainQueue::async([&] {
                        calls.push_back("still waiting after " + waited());
                        advance(1);
                    });
                });
            });
        }
        // The quit's log lines go to stderr, so they are captured to be searched below.
        testing::internal::CaptureStderr();
        app.terminate();
        std::string log = testing::internal::GetCapturedStderr();
        if (std::string(bound) != "0")
            EXPECT_EQ(calls, std::vector<std::string>({ "still waiting after 2", "expired after 3", "terminate" }));
        else
            EXPECT_EQ(calls, std::vector<std::string>({ "expired after 0", "terminate" }));
        // The log names the task by its name, "the answer", and the bound as given.
        EXPECT_NE(log.find(std::string("quit: waiting up to ") + bound + " s for the answer"), std::string::npos)
            << log;
        EXPECT_NE(
            log.find(std::string("quit: stopped waiting for the answer after ") + bound + " s"), std::string::npos)
            << log;
        // An expired task no longer counts once the quit goes on.
        EXPECT_EQ(app.backgroundTaskCount(), 0u);
    }
}

}
