#pragma once
// The signed-in user's collected videos. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class MyCollectsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyCollectsViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    MyCollectsViewController() = default;
};

}
