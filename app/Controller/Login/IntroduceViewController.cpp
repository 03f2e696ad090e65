#include "Controller/Login/IntroduceViewController.h"

namespace zun {

std::shared_ptr<IntroduceViewController> IntroduceViewController::create()
{
    return kit::ViewController::make<IntroduceViewController>();
}

}
