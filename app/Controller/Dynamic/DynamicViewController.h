#pragma once
// The dynamics feed, the root screen of the second tab. Its own feature fills it; for now it is a bare base screen.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>

namespace zun {

class DynamicViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<DynamicViewController> create();

protected:
    friend class kit::ViewController;
    DynamicViewController() = default;
};

}
