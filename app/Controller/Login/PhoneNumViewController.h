#pragma once
// The first screen of password recovery: the phone number, for which the server sends a
// code.

#include "Controller/Login/InputFormViewController.h"

namespace zun {

class PhoneNumViewController : public InputFormViewController {
public:
    [[nodiscard]] static std::shared_ptr<PhoneNumViewController> create();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The button "下一步".
    void nextAction();
    void getPhoneCodeWithPhone(const std::string& phone);

protected:
    friend class kit::ViewController;
    PhoneNumViewController() = default;
};

}
