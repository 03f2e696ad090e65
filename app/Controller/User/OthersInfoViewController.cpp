#include "Controller/User/OthersInfoViewController.h"

namespace zun {

std::shared_ptr<OthersInfoViewController> OthersInfoViewController::create()
{
    return std::shared_ptr<OthersInfoViewController>(new OthersInfoViewController());
}

void OthersInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_nickname);
    addNavBarReturnButton();
}

}
