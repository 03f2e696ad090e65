#pragma once
// The videos watched on this device, newest first. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class HistoryViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<HistoryViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    HistoryViewController() = default;
};

}
