#include "Controller/Video/MyUploadsViewController.h"

namespace zun {

std::shared_ptr<MyUploadsViewController> MyUploadsViewController::create()
{
    return kit::ViewController::make<MyUploadsViewController>();
}

void MyUploadsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
