#pragma once
// The login screen, presented by the login gate inside a navigation controller of its
// own. The login feature fills it; for now it is a bare base screen.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class IntroduceViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<IntroduceViewController> create();

protected:
    friend class kit::ViewController;
    IntroduceViewController() = default;
};

}
