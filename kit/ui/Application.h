#pragma once
// The running app, in place of the phone's application object: its delegate and the
// moves between launch, foreground and background (`suspend` sends it to the home screen
// as the home button would, `resume` brings it back), the work that a quit waits for,
// remote notifications and their registration, URLs from other apps, the icon badge, the
// network activity flag and the status bar. What the phone would hand to another app or to
// the system (external URLs, registrations) is recorded, since nothing else is there to
// take it. A test drives it as the phone would.

#include "kit/ui/ApplicationDelegate.h"
#include "kit/ui/Device.h"
#include "kit/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class ApplicationWindow;
class Window;

enum class ApplicationState { Active, Inactive, Background };

// Notification types of the older registration and of user-notification settings.
namespace RemoteNotificationType {
constexpr unsigned None = 0;
constexpr unsigned Badge = 1u << 0;
constexpr unsigned Sound = 1u << 1;
constexpr unsigned Alert = 1u << 2;
}

class Application {
public:
    [[nodiscard]] static Application& sharedApplication();

    [[nodiscard]] std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    // Launch: the delegate finishes launching with the options, then the app becomes active.
    bool launch(const LaunchOptions& options = {});
    [[nodiscard]] ApplicationState applicationState() const { return m_state; }
    [[nodiscard]] bool isLaunched() const { return m_launched; }
    // To the home screen: resign active, enter the background.
    void suspend();
    // Back from the home screen: enter the foreground, become active.
    void resume();
    // Quits: first waits for the background tasks (below), then tells the delegate that
    // the app will terminate.
    void terminate();
    // Whether terminate() has begun: true while it waits for the background tasks and
    // after it, until reset(). Work that would only start something (a request, a
    // connection) leaves it undone once the app quits.
    [[nodiscard]] bool isQuitting() const { return m_quitting; }

    // Work that a quit waits for, in place of the phone's background tasks: something
    // the app must not lose, such as an answer that the server hands over only once. Its
    // owner ends it once the work is done, or when it will not be done. terminate() runs
    // the main loop until every task has ended, at most for the setting "quitWaitSeconds"
    // (default 10; 0 for no wait) on the app's clock; past it, the expiration handler of
    // each task still running is called (it says in the log what is lost) and the quit
    // goes on. Main thread only.
    using BackgroundTaskId = std::uint64_t;
    BackgroundTaskId beginBackgroundTaskWithName(std::string name, std::function<void()> expirationHandler);
    // Ends the task; an unknown or ended one is ignored.
    void endBackgroundTask(BackgroundTaskId id);
    [[nodiscard]] std::size_t backgroundTaskCount() const { return m_backgroundTasks.size(); }

    // A remote notification arriving while the app runs.
    void receiveRemoteNotification(const nlohmann::json& payload);
    // The user chose an action of a notification; true once the app called its completion.
    bool performNotificationAction(const std::string& identifier, const nlohmann::json& payload);
    // Another app opens a URL of this app; the delegate's answer.
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication, const nlohmann::json& annotation);

    // Registration for remote notifications, recorded; the system answers later with
    // deliverDeviceToken or deliverRegistrationError.
    void registerForRemoteNotifications();
    void registerForRemoteNotificationTypes(unsigned types);
    void registerUserNotificationSettings(const UserNotificationSettings& settings);
    void unregisterForRemoteNotifications() { m_registeredForRemote = false; }
    [[nodiscard]] bool isRegisteredForRemoteNotifications() const { return m_registeredForRemote; }
    [[nodiscard]] unsigned remoteNotificationRegistrations() const { return m_remoteRegistrations; }
    [[nodiscard]] unsigned enabledRemoteNotificationTypes() const { return m_remoteTypes; }
    [[nodiscard]] const std::optional<UserNotificationSettings>& userNotificationSettings() const
    {
        return m_userNotificationSettings;
    }
    void deliverDeviceToken(const std::vector<std::uint8_t>& token);
    void deliverRegistrationError(const Error& error);

    [[nodiscard]] long applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(long number) { m_badge = number; }
    [[nodiscard]] bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivity = visible; }

    // Opening a URL in another app: no other app is there, so it is recorded and refused.
    bool openURL(const std::string& url);
    [[nodiscard]] bool canOpenURL(const std::string& url) const;
    [[nodiscard]] const std::vector<std::string>& openedURLs() const { return m_openedURLs; }

    // Windows made through ApplicationWindow, in order of creation, and the key window.
    [[nodiscard]] std::vector<std::shared_ptr<ApplicationWindow>> windows() const;
    [[nodiscard]] std::shared_ptr<Window> keyWindow() const;
    void registerWindow(const std::shared_ptr<ApplicationWindow>& window);

    // The screen whose status-bar answers count: the key window's root, the topmost screen
    // presented over it, and the shown child of each container on the way.
    [[nodiscard]] std::shared_ptr<ViewController> statusBarViewController() const;
    [[nodiscard]] bool isStatusBarHidden() const;
    [[nodiscard]] StatusBarStyle statusBarStyle() const;

    // The device was turned: the topmost full-screen screen is asked whether it rotates
    // and to which orientations; the interface follows when it may.
    void rotateDevice(DeviceOrientation orientation);
    [[nodiscard]] InterfaceOrientation statusBarOrientation() const { return m_interfaceOrientation; }

    // Back to a fresh application (between tests in one process).
    void reset();

private:
    Application() = default;
    [[nodiscard]] std::shared_ptr<ViewController> rotationViewController() const;
    // The quit's wait for the background tasks, bounded by "quitWaitSeconds".
    void waitForBackgroundTasks();

    struct BackgroundTask {
        std::string name;
        std::function<void()> expirationHandler;
    };

    std::shared_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state = ApplicationState::Inactive;
    bool m_launched = false;
    bool m_quitting = false;
    std::map<BackgroundTaskId, BackgroundTask> m_backgroundTasks;
    BackgroundTaskId m_nextBackgroundTask = 1;
    bool m_registeredForRemote = false;
    unsigned m_remoteRegistrations = 0;
    unsigned m_remoteTypes = 0;
    std::optional<UserNotificationSettings> m_userNotificationSettings;
    long m_badge = 0;
    bool m_networkActivity = false;
    std::vector<std::string> m_openedURLs;
    std::vector<std::weak_ptr<ApplicationWindow>> m_windows;
    InterfaceOrientation m_interfaceOrientation = InterfaceOrientation::Portrait;
};

}
