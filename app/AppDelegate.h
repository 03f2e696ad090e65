#pragma once
// The application delegate: starts the services in their order, builds the five tabs with
// the shell's own button bar and the middle record button, handles remote notifications
// (badges, alerts, system notices), hands the push token to the login manager, returns to
// the games tab on a forced logout and stops a recording when the app comes back.

#include "kit/ui/ApplicationDelegate.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace kit {
class ApplicationWindow;
class Button;
class View;
}

namespace zun {

class CustomTabBarController;
class UserCenterViewController;

class AppDelegate final : public kit::ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    static constexpr int kBadgeTag = 296;
    static constexpr std::size_t kNoTab = std::numeric_limits<std::size_t>::max();

    ~AppDelegate() override;

    bool didFinishLaunchingWithOptions(kit::Application& application, const kit::LaunchOptions& options) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(
        kit::Application& application, const std::vector<std::uint8_t>& deviceToken) override;
    void didFailToRegisterForRemoteNotificationsWithError(
        kit::Application& application, const kit::Error& error) override;
    void didReceiveRemoteNotification(kit::Application& application, const nlohmann::json& userInfo) override;
    // A URL from the QQ, WeChat or Weibo app, offered to their kits in turn.
    bool openURL(kit::Application& application, const std::string& url, const std::string& sourceApplication,
        const nlohmann::json& annotation) override;
    // Notification actions need nothing of the app: the completion runs at once.
    void handleActionWithIdentifier(kit::Application& application, const std::string& identifier,
        const nlohmann::json& userInfo, std::function<void()> completionHandler) override;
    void applicationWillEnterForeground(kit::Application& application) override;
    void applicationDidBecomeActive(kit::Application& application) override;
    // The shell takes its screens down while the state object and the managers that the
    // screens use in their destructors still live.
    void applicationWillTerminate(kit::Application& application) override;

    [[nodiscard]] const std::shared_ptr<kit::ApplicationWindow>& window() const { return m_window; }
    [[nodiscard]] const std::shared_ptr<CustomTabBarController>& tabBarContrller() const { return m_tabBarContrller; }
    [[nodiscard]] const std::shared_ptr<UserCenterViewController>& userCenter() const { return m_userCenter; }
    [[nodiscard]] const std::shared_ptr<kit::View>& tabBar_bg() const { return m_tabBar_bg; }
    [[nodiscard]] std::size_t selectedTabBarIndex() const { return m_selectedTabBarIndex; }
    [[nodiscard]] bool newDynamicNotification() const { return m_newDynamicNotification; }

    // The action of the bar's button with that tag.
    void TabbarButtonPressed(int tag);
    void updateTabBarSelectItemStatus(std::size_t index);
    // The button of the bar with that tag; null before the tabs exist.
    [[nodiscard]] std::shared_ptr<kit::View> tabButton(int tag) const;

private:
    void addMainTabBarView();
    // Starts the push kit and gives it the hook that registers for remote notifications.
    void addPushService();
    static void registerPush();
    static void registerPushForIOS8();
    void selectTab(std::size_t index);
    void addNewDynamicTag();
    void removeNewDynamicTag();
    void addNewFansTag();
    void removeNewFansTag();
    void addBadge(int tag);
    void removeBadge(int tag);
    void recordMyScreenComplete();
    void logoutBySystem();
    static void playRemoteNotificationAudio();

    std::shared_ptr<kit::ApplicationWindow> m_window;
    std::shared_ptr<CustomTabBarController> m_tabBarContrller;
    std::shared_ptr<UserCenterViewController> m_userCenter;
    std::shared_ptr<kit::View> m_tabBar_bg;
    std::size_t m_selectedTabBarIndex = kNoTab;
    bool m_newDynamicNotification = false;
    bool m_observingFans = false;
    // New-fan pushes that came before the user centre existed.
    unsigned m_waitingNewFans = 0;
};

}
