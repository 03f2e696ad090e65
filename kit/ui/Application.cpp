/*
 * Holds the process-wide application state in one static instance and forwards each event to the
 * delegate in the phone's order. launch must come first: most events are ignored until it has run.
 * suspend and resume pass through Inactive, with a delegate call at each step. terminate waits on
 * the background-task map by running the main loop under a timer, then calls the expiration
 * handlers of whatever is left. Status-bar and rotation answers come from walking the key window's
 * controllers, and reset returns every field to its starting value for the next test.
 */
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/MemoryWatch.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kit {

Application& Application::sharedApplication()
{
    static Application application;
    return application;
}

bool Application::launch(const LaunchOptions& options)
{
    // A second launch changes nothing and reports true, whatever the delegate answered the first
    // time.
    if (m_launched)
        return true;
    m_launched = true;
    MemoryWatch::start();
    // The keyboard follows the text inputs from the start, as the system's does.
    Keyboard::shared().observeTextInputs();
    bool answer = true;
    // The delegate is copied into a local each time, so a delegate that replaces itself during the
    // call stays alive until the call returns.
    if (auto d = m_delegate)
        answer = d->didFinishLaunchingWithOptions(*this, options);
    m_state = ApplicationState::Active;
    if (auto d = m_delegate)
        d->applicationDidBecomeActive(*this);
    return answer;
}

void Application::suspend()
{
    if (!m_launched || m_state == ApplicationState::Background)
        return;
    // One copy serves both calls, so both steps reach the same delegate even if it is replaced in
    // between. The state is Inactive during the first call and Background during the second.
    auto d = m_delegate;
    m_state = ApplicationState::Inactive;
    if (d)
        d->applicationWillResignActive(*this);
    m_state = ApplicationState::Background;
    if (d)
        d->applicationDidEnterBackground(*this);
}

void Application::resume()
{
    if (!m_launched || m_state != ApplicationState::Background)
        return;
    auto d = m_delegate;
    m_state = ApplicationState::Inactive;
    if (d)
        d->applicationWillEnterForeground(*this);
    m_state = ApplicationState::Active;
    if (d)
        d->applicationDidBecomeActive(*this);
}

void Application::terminate()
{
    // A second call while the first waits (the window closed again) adds nothing.
    if (!m_launched || m_quitting)
        return;
    // Set before waiting, so isQuitting is already true for any work the loop runs during the
    // wait.
    m_quitting = true;
    waitForBackgroundTasks();
    if (auto d = m_delegate)
        d->applicationWillTerminate(*this);
    // m_quitting stays set after the quit; only reset clears it.
    m_launched = false;
    m_state = ApplicationState::Inactive;
}

Application::BackgroundTaskId Application::beginBackgroundTaskWithName(
    std::string name, std::function<void()> expirationHandler)
{
    // Ids start at 1 and only grow, and reset does not rewind them, so no id is handed out twice.
    // The map keeps tasks in the order they began.
    auto id = m_nextBackgroundTask++;
    m_backgroundTasks.emplace(id, BackgroundTask { std::move(name), std::move(expirationHandler) });
    return id;
}

void Application::endBackgroundTask(BackgroundTaskId id)
{
    m_backgroundTasks.erase(id);
}

void Application::waitForBackgroundTasks()
{
    auto& loop = RunLoop::main();
    // What was posted before the quit runs first: a task whose work began just before it
    // (an answer that had started to arrive) is begun by then.
    loop.runOnce(0);
    if (m_backgroundTasks.empty())
        return;
    // A negative setting counts as 0, which skips the wait and expires every remaining task at
    // once.
    auto bound = std::max(0LL, Settings::integer("quitWaitSeconds", 10));
    std::string names;
    // For two tasks named upload and sync, this builds "upload, sync" for the log line.
    for (const auto& [id, task] : m_backgroundTasks)
        names += (names.empty() ? "" : ", ") + task.name;
    log("quit: waiting up to ", bound, " s for ", names);
    bool expired = bound == 0;
    // The timer only raises a local flag that the loop checks. It is cancelled below, before the
    // function returns, while the flag still exists.
    TimerId timer = expired ? 0 : loop.schedule(static_cast<double>(bound), [&expired] { expired = true; });
    while (!m_backgroundTasks.empty() && !expired)
        loop.runOnce(0.5);
    loop.cancelTimer(timer);
    if (m_backgroundTasks.empty())
        return;
    // The tasks are forgotten before their handlers run, so that a handler may end its own.
    auto expiring = std::move(m_backgroundTasks);
    m_backgroundTasks.clear();
    // Handlers run in id order, which is the order the tasks began.
    for (auto& [id, task] : expiring) {
        log("quit: stopped waiting for ", task.name, " after ", bound, " s");
        if (task.expirationHandler)
            task.expirationHandler();
    }
}

void Application::receiveRemoteNotification(const nlohmann::json& payload)
{
    // Notifications that arrive before launch or after a quit are dropped.
    if (!m_launched)
        return;
    if (auto d = m_delegate)
        d->didReceiveRemoteNotification(*this, payload);
}

bool Application::performNotificationAction(const std::string& identifier, const nlohmann::json& payload)
{
    auto d = m_delegate;
    if (!m_launched || !d)
        return false;
    // True only when the delegate calls the completion before returning. A later call still writes
    // into the shared flag, which the callback keeps alive, but the answer has already been given.
    auto completed = std::make_shared<bool>(false);
    d->handleActionWithIdentifier(*this, identifier, payload, [completed] { *completed = true; });
    return *completed;
}

bool Application::handleOpenURL(
    const std::string& url, const std::string& sourceApplication, const nlohmann::json& annotation)
{
    auto d = m_delegate;
    // Unlike the notification paths, opening a URL needs no launch, only a delegate.
    if (!d)
        return false;
    return d->openURL(*this, url, sourceApplication, annotation);
}

void Application::registerForRemoteNotifications()
{
    // Each call counts as one registration; the types form below counts too, after storing its
    // types.
    ++m_remoteRegistrations;
    m_registeredForRemote = true;
}

void Application::registerForRemoteNotificationTypes(unsigned types)
{
    m_remoteTypes = types;
    registerForRemoteNotifications();
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& settings)
{
    // Replaces the enabled types with those of the settings, but neither counts a registration nor
    // sets the registered flag.
    m_userNotificationSettings = settings;
    m_remoteTypes = settings.types;
    if (auto d = m_delegate)
        d->didRegisterUserNotificationSettings(*this, settings);
}

void Application::deliverDeviceToken(const std::vector<std::uint8_t>& token)
{
    if (auto d = m_delegate)
        d->didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRegistrationError(const Error& error)
{
    // A failed registration leaves the app unregistered, and then the delegate is told.
    m_registeredForRemote = false;
    if (auto d = m_delegate)
        d->didFailToRegisterForRemoteNotificationsWithError(*this, error);
}

bool Application::openURL(const std::string& url)
{
    // Recorded before being refused, so a test can see which URLs the app tried to open.
    m_openedURLs.push_back(url);
    log("No application on this machine opens ", url);
    return false;
}

bool Application::canOpenURL(const std::string& url) const
{
    (void)url;
    return false;
}

std::vector<std::shared_ptr<ApplicationWindow>> Application::windows() const
{
    std::vector<std::shared_ptr<ApplicationWindow>> list;
    for (auto& weak : m_windows) {
        if (auto w = weak.lock())
            list.push_back(std::move(w));
    }
    return list;
}

std::shared_ptr<Window> Application::keyWindow() const
{
    return Window::keyWindow();
}

void Application::registerWindow(const std::shared_ptr<ApplicationWindow>& window)
{
    // Dead entries are pruned here so the list does not keep growing with destroyed windows.
    std::erase_if(m_windows, [](auto& w) { return w.expired(); });
    m_windows.push_back(window);
}

std::shared_ptr<ViewController> Application::rotationViewController() const
{
    // A key window that is not an ApplicationWindow has no root controller to ask, so the answer
    // is null.
    auto window = std::dynamic_pointer_cast<ApplicationWindow>(keyWindow());
    if (!window)
        return nullptr;
    auto controller = window->rootViewController();
    // Follows presented screens up to the topmost; a controller that reports itself as presented
    // ends the walk instead of looping.
    while (controller) {
        auto presented = controller->presentedViewController();
        if (!presented || presented == controller)
            break;
        controller = presented;
    }
    return controller;
}

std::shared_ptr<ViewController> Application::statusBarViewController() const
{
    auto controller = rotationViewController();
    // Then descends through each container's status-bar child until one names none.
    while (controller) {
        auto child = controller->childViewControllerForStatusBar();
        if (!child)
            break;
        controller = child;
    }
    return controller;
}

bool Application::isStatusBarHidden() const
{
    auto controller = statusBarViewController();
    // With no controller, the bar counts as shown and the style as Default.
    return controller && controller->prefersStatusBarHidden();
}

StatusBarStyle Application::statusBarStyle() const
{
    auto controller = statusBarViewController();
    return controller ? controller->preferredStatusBarStyle() : StatusBarStyle::Default;
}

void Application::rotateDevice(DeviceOrientation orientation)
{
    // The device orientation is stored even when the interface does not follow.
    Device::currentDevice().setOrientation(orientation);
    unsigned mask = 0;
    InterfaceOrientation target {};
    switch (orientation) {
    case DeviceOrientation::Portrait:
        mask = InterfaceOrientationMask::Portrait;
        target = InterfaceOrientation::Portrait;
        break;
    case DeviceOrientation::PortraitUpsideDown:
        mask = InterfaceOrientationMask::PortraitUpsideDown;
        target = InterfaceOrientation::PortraitUpsideDown;
        break;
    // The device turned left means the interface turned right, as on the phone.
    case DeviceOrientation::LandscapeLeft:
        // LandscapeLeft gives LandscapeRight as both mask and target. If the topmost screen
        // autorotates and its supported mask has that bit, the status-bar orientation becomes
        // LandscapeRight.
        mask = InterfaceOrientationMask::LandscapeRight;
        target = InterfaceOrientation::LandscapeRight;
        break;
    case DeviceOrientation::LandscapeRight:
        mask = InterfaceOrientationMask::LandscapeLeft;
        target = InterfaceOrientation::LandscapeLeft;
        break;
    default:
        // Any other device orientation leaves the interface as it is.
        return;
    }
    auto controller = rotationViewController();
    if (!controller || !controller->shouldAutorotate())
        return;
    if (controller->supportedInterfaceOrientations() & mask)
        m_interfaceOrientation = target;
}

void Application::reset()
{
    // Stops the memory watch that launch started, so the next launch starts it afresh.
    MemoryWatch::stop();
    m_delegate.reset();
    m_state = ApplicationState::Inactive;
    m_launched = false;
    m_quitting = false;
    m_backgroundTasks.clear();
    m_registeredForRemote = false;
    m_remoteRegistrations = 0;
    m_remoteTypes = 0;
    m_userNotificationSettings.reset();
    m_badge = 0;
    m_networkActivity = false;
    m_openedURLs.clear();
    m_windows.clear();
    m_interfaceOrientation = InterfaceOrientation::Portrait;
}

}
