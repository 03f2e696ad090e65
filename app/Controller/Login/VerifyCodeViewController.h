#pragma once
// The second screen of password recovery: the code the server sent, which it answers
// with the key that allows the new password.

#include "Controller/Login/InputFormViewController.h"

#include <string>

namespace zun {

class VerifyCodeViewController : public InputFormViewController {
public:
    [[nodiscard]] static std::shared_ptr<VerifyCodeViewController> create();

    [[nodiscard]] const std::string& phone() const { return m_phone; }
    void setPhone(std::string phone) { m_phone = std::move(phone); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The button "下一步".
    void nextAction();
    void verifyPhoneWithCode(const std::string& code);

protected:
    friend class kit::ViewController;
    VerifyCodeViewController() = default;

private:
    std::string m_phone;
};

}
