#include "Controller/Game/AddGamesViewController.h"

namespace zun {

std::shared_ptr<AddGamesViewController> AddGamesViewController::create()
{
    return kit::ViewController::make<AddGamesViewController>();
}

void AddGamesViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
