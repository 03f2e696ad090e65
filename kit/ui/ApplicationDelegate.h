#pragma once
// What the application tells the app, in place of the phone's application delegate
// protocol: launch with its options, the remote-notification token or its failure, a
// remote notification while running and its action, a URL opened by another app, and the
// moves between foreground and background. Every callback has an empty default.

#include "kit/foundation/Error.h"
#include "kit/ui/UserNotificationSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Application;

// Why the app was launched: a remote notification the user opened (its payload), or a URL.
struct LaunchOptions {
    std::shared_ptr<const nlohmann::json> remoteNotification;
    std::optional<std::string> url;
    std::optional<std::string> sourceApplication;
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunchingWithOptions(Application& application, const LaunchOptions& options)
    {
        (void)application;
        (void)options;
        return true;
    }
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(
        Application& application, const std::vector<std::uint8_t>& deviceToken)
    {
        (void)application;
        (void)deviceToken;
    }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application& application, const Error& error)
    {
        (void)application;
        (void)error;
    }
    virtual void didRegisterUserNotificationSettings(Application& application, const UserNotificationSettings& settings)
    {
        (void)application;
        (void)settings;
    }
    virtual void didReceiveRemoteNotification(Application& application, const nlohmann::json& userInfo)
    {
        (void)application;
        (void)userInfo;
    }
    // The app must call the completion handler when it is done with the action.
    virtual void handleActionWithIdentifier(Application& application, const std::string& identifier,
        const nlohmann::json& userInfo, std::function<void()> completionHandler)
    {
        (void)application;
        (void)identifier;
        (void)userInfo;
        if (completionHandler)
            completionHandler();
    }
    // Whether the app handled the URL.
    virtual bool openURL(Application& application, const std::string& url, const std::string& sourceApplication,
        const nlohmann::json& annotation)
    {
        (void)application;
        (void)url;
        (void)sourceApplication;
        (void)annotation;
        return false;
    }
    virtual void applicationWillResignActive(Application& application) { (void)application; }
    virtual void applicationDidEnterBackground(Application& application) { (void)application; }
    virtual void applicationWillEnterForeground(Application& application) { (void)application; }
    virtual void applicationDidBecomeActive(Application& application) { (void)application; }
    virtual void applicationWillTerminate(Application& application) { (void)application; }
};

}
