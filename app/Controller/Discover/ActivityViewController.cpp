/*
 * Sets up the activities screen with its title, return and message buttons and message
 * observation, and adds nothing else to its view.
 */
#include "Controller/Discover/ActivityViewController.h"

namespace zun {

std::shared_ptr<ActivityViewController> ActivityViewController::create()
{
    return kit::ViewController::make<ActivityViewController>();
}

void ActivityViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("活动");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
}

}
