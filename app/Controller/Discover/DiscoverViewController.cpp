#include "Controller/Discover/DiscoverViewController.h"

namespace zun {

std::shared_ptr<DiscoverViewController> DiscoverViewController::create()
{
    return std::shared_ptr<DiscoverViewController>(new DiscoverViewController());
}

}
