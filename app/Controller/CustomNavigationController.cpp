/*
 * Wraps kit's navigation controller. A push first runs the base push, then adds the swipe-back
 * gesture to the new top screen when that screen is a BaseViewController that accepts it. Rotation
 * questions go to the visible controller, with the base answers used when nothing is visible.
 */
#include "Controller/CustomNavigationController.h"

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

std::shared_ptr<CustomNavigationController> CustomNavigationController::create(
    const std::shared_ptr<kit::ViewController>& rootViewController)
{
    return kit::ViewController::make<CustomNavigationController>(rootViewController);
}

CustomNavigationController::CustomNavigationController(std::shared_ptr<kit::ViewController> rootViewController)
    : kit::NavigationController(std::move(rootViewController))
{
}

void CustomNavigationController::pushViewController(
    const std::shared_ptr<kit::ViewController>& controller, bool animated)
{
    kit::NavigationController::pushViewController(controller, animated);
    // The check runs after the base push. A stack of one, such as the root alone, gets no gesture,
    // and neither does a push that did not leave this controller on top.
    if (viewControllers().size() < 2 || topViewController() != controller)
        return;
    // Controllers that are not BaseViewController never get the swipe.
    if (auto screen = std::dynamic_pointer_cast<BaseViewController>(controller);
        screen && screen->takesSwipeBackGesture())
        screen->addSwipeGesture();
}

unsigned CustomNavigationController::supportedInterfaceOrientations() const
{
    auto shown = visibleViewController();
    return shown ? shown->supportedInterfaceOrientations()
                 : kit::NavigationController::supportedInterfaceOrientations();
}

bool CustomNavigationController::shouldAutorotate() const
{
    auto shown = visibleViewController();
    return shown ? shown->shouldAutorotate() : kit::NavigationController::shouldAutorotate();
}

}
