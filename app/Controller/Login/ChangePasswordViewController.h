#pragma once
// The password change of a signed-in user: the old and the new password, sent with the
// user's id. Success goes back and keeps the new password where the automatic login reads
// it, so the user stays signed in across starts.

#include "Controller/Login/InputFormViewController.h"

namespace kit {
class Button;
}

namespace zun {

class ChangePasswordViewController : public InputFormViewController {
public:
    [[nodiscard]] static std::shared_ptr<ChangePasswordViewController> create();
    ~ChangePasswordViewController() override;

    [[nodiscard]] const std::shared_ptr<kit::Button>& saveButton() const { return m_saveButton; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The button "保存".
    void editSureAction();

protected:
    friend class kit::ViewController;
    ChangePasswordViewController() = default;

private:
    std::shared_ptr<kit::Button> m_saveButton;
};

}
