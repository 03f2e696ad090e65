#include "Controller/Login/IntroduceViewController.h"

namespace zun {

std::shared_ptr<IntroduceViewController> IntroduceViewController::create()
{
    return std::shared_ptr<IntroduceViewController>(new IntroduceViewController());
}

}
