#pragma once
// The signed-in user's own profile, opened from the user's own head. Its own feature
// fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class PersonalInfoViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<PersonalInfoViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    PersonalInfoViewController() = default;
};

}
