#pragma once
// The activities screen ("活动") of the discover menu: a titled page with no content yet.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class ActivityViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<ActivityViewController> create();
    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    ActivityViewController() = default;
};

}
