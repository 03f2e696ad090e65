#include "Controller/Video/MyCollectsViewController.h"

namespace zun {

std::shared_ptr<MyCollectsViewController> MyCollectsViewController::create()
{
    return kit::ViewController::make<MyCollectsViewController>();
}

void MyCollectsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
