#include "Controller/Video/HistoryViewController.h"

namespace zun {

std::shared_ptr<HistoryViewController> HistoryViewController::create()
{
    return kit::ViewController::make<HistoryViewController>();
}

void HistoryViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
