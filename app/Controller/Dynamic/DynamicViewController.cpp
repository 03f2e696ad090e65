#include "Controller/Dynamic/DynamicViewController.h"

namespace zun {

std::shared_ptr<DynamicViewController> DynamicViewController::create()
{
    return kit::ViewController::make<DynamicViewController>();
}

}
