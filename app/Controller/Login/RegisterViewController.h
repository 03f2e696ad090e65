#pragma once
// The first step of the registration: the phone number and the password, then the
// registration request. The server's answer names the new account, which the
// verification step carries on with.

#include "Controller/Login/InputFormViewController.h"

namespace zun {

class RegisterViewController : public InputFormViewController {
public:
    [[nodiscard]] static std::shared_ptr<RegisterViewController> create();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool textFieldShouldReturn(kit::TextField& textField) override;

    // The button "下一步" and the return key of every field.
    void registerAction();
    void registerWithAccount(const std::string& account, const std::string& password);

protected:
    friend class kit::ViewController;
    RegisterViewController() = default;
};

}
