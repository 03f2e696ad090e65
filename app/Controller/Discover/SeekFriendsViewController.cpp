#include "Controller/Discover/SeekFriendsViewController.h"

namespace zun {

std::shared_ptr<SeekFriendsViewController> SeekFriendsViewController::create()
{
    return kit::ViewController::make<SeekFriendsViewController>();
}

void SeekFriendsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("查找好友");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
}

}
