#pragma once
// The settings list of the me tab. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class SettingsViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<SettingsViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    SettingsViewController() = default;
};

}
