#pragma once
// The last screen of password recovery: the new password twice, sent with the key the
// code check gave. Success returns to the login screen; nothing is stored on the phone.

#include "Controller/Login/InputFormViewController.h"

#include <string>

namespace zun {

class NewPasswordViewController : public InputFormViewController {
public:
    [[nodiscard]] static std::shared_ptr<NewPasswordViewController> create();

    [[nodiscard]] const std::string& key() const { return m_key; }
    void setKey(std::string key) { m_key = std::move(key); }
    [[nodiscard]] const std::string& username() const { return m_username; }
    void setUsername(std::string username) { m_username = std::move(username); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The button "完成".
    void completeAction();
    void getBackPasswordWithNewPassword(const std::string& password);

protected:
    friend class kit::ViewController;
    NewPasswordViewController() = default;

private:
    std::string m_key;
    std::string m_username;
};

}
