#pragma once
// Screens side by side behind a bar of tabs, in place of the phone's tab controller: its
// controllers (which it owns), the selected index (setting it shows that controller) and
// the bar view on which the app lays its own buttons. The bar hides while the selected
// navigation stack holds a screen that hides the bottom bar when pushed.

#include "kit/ui/ViewController.h"

namespace kit {

class TabBar;

class TabBarController : public ViewController {
public:
    [[nodiscard]] static std::shared_ptr<TabBarController> create();

    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& viewControllers() const
    {
        return childViewControllers();
    }
    // Keeps the selected index when it is still in range, else selects the first.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);

    [[nodiscard]] std::size_t selectedIndex() const { return m_selectedIndex; }
    // Shows the controller at the index; an index out of range changes nothing.
    void setSelectedIndex(std::size_t index);
    [[nodiscard]] std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

    [[nodiscard]] std::shared_ptr<TabBar> tabBar();
    // Hides or shows the bar as the selected controller asks (navigation controllers call it).
    void updateTabBarVisibility();

    void loadView() override;
    [[nodiscard]] std::shared_ptr<ViewController> childViewControllerForStatusBar() const override
    {
        return selectedViewController();
    }

protected:
    friend class ViewController;
    TabBarController() = default;
    [[nodiscard]] std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void installSelectedView();

    std::shared_ptr<TabBar> m_tabBar;
    std::size_t m_selectedIndex = 0;
};

}
