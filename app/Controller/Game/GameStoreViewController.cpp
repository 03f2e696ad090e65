#include "Controller/Game/GameStoreViewController.h"

namespace zun {

std::shared_ptr<GameStoreViewController> GameStoreViewController::create()
{
    return kit::ViewController::make<GameStoreViewController>();
}

void GameStoreViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
