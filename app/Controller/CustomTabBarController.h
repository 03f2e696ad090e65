#pragma once
// The one tab controller at the root of the app's window. Its rotation answers are those
// of its selected controller. It also finds the visible screen, the rule by which the
// shell, the login manager, the movie player and the views of other features reach the
// screen that is shown.

#include "kit/ui/TabBarController.h"

namespace zun {

class BaseViewController;

class CustomTabBarController : public kit::TabBarController {
public:
    [[nodiscard]] static std::shared_ptr<CustomTabBarController> create();

    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;
    [[nodiscard]] bool shouldAutorotate() const override;

    // The tab controller at the root of the application window; none before the shell
    // has built the tabs.
    [[nodiscard]] static std::shared_ptr<CustomTabBarController> rootTabBarController();
    // The visible screen: the top of the selected tab's navigation stack or, when a
    // navigation controller was presented over the tabs, the top of the last one in the
    // chain of presentations. None before the shell has built the tabs.
    [[nodiscard]] static std::shared_ptr<kit::ViewController> visibleViewController();
    // The same as a base screen, which every screen of the app is.
    [[nodiscard]] static std::shared_ptr<BaseViewController> visibleScreen();

protected:
    friend class kit::ViewController;
    CustomTabBarController() = default;
};

}
