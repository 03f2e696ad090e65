#pragma once
// The one-field editor of the signed-in user's profile. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class PersonalInfoEditViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<PersonalInfoEditViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    PersonalInfoEditViewController() = default;
};

}
