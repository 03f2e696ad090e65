#include "Controller/Settings/SettingsViewController.h"

namespace zun {

std::shared_ptr<SettingsViewController> SettingsViewController::create()
{
    return kit::ViewController::make<SettingsViewController>();
}

void SettingsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
