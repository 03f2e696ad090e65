#include "Controller/Video/VideoEditViewController.h"

namespace zun {

std::shared_ptr<VideoEditViewController> VideoEditViewController::create()
{
    return kit::ViewController::make<VideoEditViewController>();
}

void VideoEditViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
