#include "Controller/User/OthersInfoViewController.h"

namespace zun {

std::shared_ptr<OthersInfoViewController> OthersInfoViewController::create()
{
    return kit::ViewController::make<OthersInfoViewController>();
}

void OthersInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_nickname);
    addNavBarReturnButton();
}

}
