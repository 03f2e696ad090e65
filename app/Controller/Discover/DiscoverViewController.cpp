#include "Controller/Discover/DiscoverViewController.h"

namespace zun {

std::shared_ptr<DiscoverViewController> DiscoverViewController::create()
{
    return kit::ViewController::make<DiscoverViewController>();
}

}
