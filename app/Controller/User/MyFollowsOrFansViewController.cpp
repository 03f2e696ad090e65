#include "Controller/User/MyFollowsOrFansViewController.h"

namespace zun {

std::shared_ptr<MyFollowsOrFansViewController> MyFollowsOrFansViewController::create()
{
    return kit::ViewController::make<MyFollowsOrFansViewController>();
}

void MyFollowsOrFansViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_type == 2 ? "我的粉丝" : "我的关注");
    addNavBarReturnButton();
}

}
