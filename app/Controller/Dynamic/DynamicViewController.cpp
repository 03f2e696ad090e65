#include "Controller/Dynamic/DynamicViewController.h"

namespace zun {

std::shared_ptr<DynamicViewController> DynamicViewController::create()
{
    return std::shared_ptr<DynamicViewController>(new DynamicViewController());
}

}
