#include "Controller/Game/MyGamesViewController.h"

namespace zun {

std::shared_ptr<MyGamesViewController> MyGamesViewController::create()
{
    return kit::ViewController::make<MyGamesViewController>();
}

void MyGamesViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
}

}
