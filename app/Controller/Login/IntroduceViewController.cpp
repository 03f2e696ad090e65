#include "Controller/Login/IntroduceViewController.h"

#include "Common/Zun_Application.h"
#include "kit/ui/NavigationController.h"

namespace zun {

std::shared_ptr<IntroduceViewController> IntroduceViewController::create()
{
    return kit::ViewController::make<IntroduceViewController>();
}

void IntroduceViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    std::weak_ptr<IntroduceViewController> weak = self<IntroduceViewController>();
    // Every set to true counts, as every successful login closed the screen, also one
    // made while the flag was already on.
    Zun_Application::sharedApplication().isLoginObservable().observe(
        std::weak_ptr<const void>(weak), [weak](bool, bool newValue) {
            if (!newValue)
                return;
            if (auto strong = weak.lock())
                strong->closeAfterSignIn();
        });
}

void IntroduceViewController::closeAfterSignIn()
{
    auto keep = self<IntroduceViewController>();
    auto navigation = navigationController();
    if (!navigation || navigation->topViewController() != keep || !navigation->presentingViewController())
        return;
    navigation->dismissViewControllerAnimated(true);
}

}
