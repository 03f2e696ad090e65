#pragma once
// The discover screen, the root screen of the fourth tab. Its own feature fills it; for now it is a bare base screen.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>

namespace zun {

class DiscoverViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<DiscoverViewController> create();

protected:
    friend class kit::ViewController;
    DiscoverViewController() = default;
};

}
