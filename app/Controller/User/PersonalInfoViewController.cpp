#include "Controller/User/PersonalInfoViewController.h"

namespace zun {

std::shared_ptr<PersonalInfoViewController> PersonalInfoViewController::create()
{
    return kit::ViewController::make<PersonalInfoViewController>();
}

void PersonalInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
