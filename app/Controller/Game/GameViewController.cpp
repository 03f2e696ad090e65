#include "Controller/Game/GameViewController.h"

namespace zun {

std::shared_ptr<GameViewController> GameViewController::create()
{
    return std::shared_ptr<GameViewController>(new GameViewController());
}

}
