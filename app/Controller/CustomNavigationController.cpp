#include "Controller/CustomNavigationController.h"

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

std::shared_ptr<CustomNavigationController> CustomNavigationController::create(
    const std::shared_ptr<kit::ViewController>& rootViewController)
{
    auto navigation = std::shared_ptr<CustomNavigationController>(new CustomNavigationController());
    if (rootViewController)
        navigation->pushViewController(rootViewController, false);
    return navigation;
}

void CustomNavigationController::pushViewController(
    const std::shared_ptr<kit::ViewController>& controller, bool animated)
{
    kit::NavigationController::pushViewController(controller, animated);
    if (viewControllers().size() < 2 || topViewController() != controller)
        return;
    if (auto screen = std::dynamic_pointer_cast<BaseViewController>(controller))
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
