#include "Controller/Video/GameVideoPlayerViewController.h"

#include "Model/Base/BaseObject.h"

namespace zun {

std::shared_ptr<GameVideoPlayerViewController> GameVideoPlayerViewController::create()
{
    return kit::ViewController::make<GameVideoPlayerViewController>();
}

void GameVideoPlayerViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_videoTitle.value_or(std::string {}));
    addNavBarReturnButton();
}

}
