#pragma once
// What the base-screen tests share: the stand-in server, a window whose root is the
// app's tab controller with two tabs, a signed-in user, and readers of what a person
// sees (the progress indicator's text, the toasts).

#include "Common/Zun_Application.h"
#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/CustomTabBarController.h"
#include "kit/ui/ApplicationWindow.h"
#include "support/ServerFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace zun::test {

class BaseScreenFixture : public ServerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window showing the tab controller with one navigation controller per root screen.
    void showTabs(const std::vector<std::shared_ptr<kit::ViewController>>& roots);
    [[nodiscard]] std::shared_ptr<CustomNavigationController> tab(std::size_t index) const;
    void signIn(const std::string& userid);

    // Lets animated transitions and toasts finish.
    void settle() { advance(2); }

    [[nodiscard]] std::vector<std::string> toastTexts() const;
    [[nodiscard]] static std::string hudStatus();

    Zun_Application& app() { return Zun_Application::sharedApplication(); }

    std::shared_ptr<kit::ApplicationWindow> window;
    std::shared_ptr<CustomTabBarController> tabs;
};

}
