#include "Controller/Video/MyRecordsViewController.h"

namespace zun {

std::shared_ptr<MyRecordsViewController> MyRecordsViewController::create()
{
    return kit::ViewController::make<MyRecordsViewController>();
}

void MyRecordsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("我的录制");
    addNavBarReturnButton();
}

}
