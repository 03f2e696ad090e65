#include "Controller/User/UserCenterViewController.h"

namespace zun {

std::shared_ptr<UserCenterViewController> UserCenterViewController::create()
{
    return std::shared_ptr<UserCenterViewController>(new UserCenterViewController());
}

}
