#pragma once
// The second step of the registration: the code the server sent to the new number, sent
// back with the number and the new account's id.

#include "Controller/Login/InputFormViewController.h"

#include <cstdint>
#include <string>

namespace zun {

class Reg_VerifyPhoneNumViewController : public InputFormViewController {
public:
    [[nodiscard]] static std::shared_ptr<Reg_VerifyPhoneNumViewController> create();

    [[nodiscard]] const std::string& phone() const { return m_phone; }
    void setPhone(std::string phone) { m_phone = std::move(phone); }
    [[nodiscard]] std::uint64_t uid() const { return m_uid; }
    void setUid(std::uint64_t uid) { m_uid = uid; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The button "下一步".
    void nextAction();
    void verifyPhoneWithCode(const std::string& code);

protected:
    friend class kit::ViewController;
    Reg_VerifyPhoneNumViewController() = default;

private:
    std::string m_phone;
    std::uint64_t m_uid = 0;
};

}
