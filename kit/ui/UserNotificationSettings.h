#pragma once
// What an app asks of the user when it registers for user notifications, in place of the
// phone's notification settings, categories and actions: the kinds of notification (badge,
// sound, alert) and the categories of notifications that carry buttons, each button an
// action with its identifier, title and how it runs. The application records the
// settings; nothing else is there to show a notification's buttons.

#include <string>
#include <vector>

namespace kit {

// Where an action runs when the user picks it: the app comes to the foreground, or it
// handles the action in the background.
enum class UserNotificationActivationMode { Foreground, Background };

// How much room a notification's buttons have: the full alert, or a banner or the lock
// screen, which show fewer of them.
enum class UserNotificationActionContext { Default, Minimal };

struct UserNotificationAction {
    std::string identifier;
    std::string title;
    UserNotificationActivationMode activationMode = UserNotificationActivationMode::Background;
    bool destructive = false;
    bool authenticationRequired = false;
    friend bool operator==(const UserNotificationAction&, const UserNotificationAction&) = default;
};

struct UserNotificationCategory {
    std::string identifier;
    std::vector<UserNotificationAction> defaultActions;
    std::vector<UserNotificationAction> minimalActions;

    void setActions(std::vector<UserNotificationAction> actions, UserNotificationActionContext context)
    {
        (context == UserNotificationActionContext::Default ? defaultActions : minimalActions) = std::move(actions);
    }
    [[nodiscard]] const std::vector<UserNotificationAction>& actionsForContext(
        UserNotificationActionContext context) const
    {
        return context == UserNotificationActionContext::Default ? defaultActions : minimalActions;
    }
    friend bool operator==(const UserNotificationCategory&, const UserNotificationCategory&) = default;
};

// What the user allowed: the kinds (RemoteNotificationType bits) and the categories.
struct UserNotificationSettings {
    unsigned types = 0;
    std::vector<UserNotificationCategory> categories;
    friend bool operator==(const UserNotificationSettings&, const UserNotificationSettings&) = default;
};

}
