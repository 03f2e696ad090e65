#pragma once
// The signed-in user's uploaded videos. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class MyUploadsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyUploadsViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    MyUploadsViewController() = default;
};

}
