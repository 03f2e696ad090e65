/*
 * Finds the tab controller at the root of the application window and, from it, the controller the
 * user sees. Rotation answers come from the selected tab, or from the base class when none is
 * selected. visibleViewController starts at the top of the selected tab and then walks the chain
 * of presented controllers, so the deepest presentation wins.
 */
#include "Controller/CustomTabBarController.h"

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

std::shared_ptr<CustomTabBarController> tabsOf(const std::shared_ptr<kit::Window>& window)
{
    // A window that is not an ApplicationWindow, or whose root is not the tabs, yields null, and
    // the search moves on.
    auto appWindow = std::dynamic_pointer_cast<kit::ApplicationWindow>(window);
    return appWindow ? std::dynamic_pointer_cast<CustomTabBarController>(appWindow->rootViewController()) : nullptr;
}

// What a controller shows on top: a navigation controller's top screen, or itself.
std::shared_ptr<kit::ViewController> topOf(const std::shared_ptr<kit::ViewController>& controller)
{
    if (auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(controller))
        return navigation->topViewController();
    return controller;
}

}

std::shared_ptr<CustomTabBarController> CustomTabBarController::create()
{
    return kit::ViewController::make<CustomTabBarController>();
}

unsigned CustomTabBarController::supportedInterfaceOrientations() const
{
    auto selected = selectedViewController();
    return selected ? selected->supportedInterfaceOrientations()
                    : kit::TabBarController::supportedInterfaceOrientations();
}

bool CustomTabBarController::shouldAutorotate() const
{
    auto selected = selectedViewController();
    return selected ? selected->shouldAutorotate() : kit::TabBarController::shouldAutorotate();
}

std::shared_ptr<CustomTabBarController> CustomTabBarController::rootTabBarController()
{
    // The key window is the application window once the shell has shown it; before that
    // (or while another window is key) the first window holding the tabs counts.
    if (auto tabs = tabsOf(kit::Window::keyWindow()))
        return tabs;
    for (const auto& window : kit::Application::sharedApplication().windows())
        if (auto tabs = tabsOf(window))
            return tabs;
    return nullptr;
}

std::shared_ptr<kit::ViewController> CustomTabBarController::visibleViewController()
{
    auto tabs = rootTabBarController();
    if (!tabs)
        return nullptr;
    auto shown = topOf(tabs->selectedViewController());
    std::shared_ptr<kit::ViewController> presenter = tabs;
    // Each step goes one presentation deeper. The walk stops when a controller reports itself as
    // its own presented controller. For example, tabs presenting a navigation controller with top
    // L, which presents a plain controller P, end with P.
    for (auto presented = tabs->presentedViewController(); presented && presented != presenter;
         presented = presented->presentedViewController()) {
        // A presented navigation controller with an empty stack leaves the earlier answer in
        // place.
        if (auto top = topOf(presented))
            shown = top;
        presenter = presented;
    }
    return shown;
}

std::shared_ptr<BaseViewController> CustomTabBarController::visibleScreen()
{
    // Null when nothing is shown or the shown controller is not a BaseViewController.
    return std::dynamic_pointer_cast<BaseViewController>(visibleViewController());
}

}
