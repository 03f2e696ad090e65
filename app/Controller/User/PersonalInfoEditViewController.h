#pragma once
// The one-field editor of the signed-in user's profile. Its own feature fills it; for now it only goes back.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class PersonalInfoEditViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<PersonalInfoEditViewController> create();

    void viewDidLoad() override;

    // The profile key of the field edited: 11 the QQ number, 12 the e-mail address.
    [[nodiscard]] int attribute() const { return m_attribute; }
    void setAttribute(int attribute) { m_attribute = attribute; }

protected:
    friend class kit::ViewController;
    PersonalInfoEditViewController() = default;

private:
    int m_attribute = 0;
};

}
