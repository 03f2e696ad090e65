#include "Controller/User/PersonalInfoEditViewController.h"

namespace zun {

std::shared_ptr<PersonalInfoEditViewController> PersonalInfoEditViewController::create()
{
    return kit::ViewController::make<PersonalInfoEditViewController>();
}

void PersonalInfoEditViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
