#pragma once
// The recordings library, "我的录制", opened by the user centre from its row and after a
// recording was saved. The recordings feature fills it; for now it shows its title and
// goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class MyRecordsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyRecordsViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    MyRecordsViewController() = default;
};

}
