#pragma once
// The login screen, presented by the login gate inside a navigation controller of its
// own. It offers the WeChat, Weibo and QQ logins, a phone number and password form for
// the own account, and links to password recovery and registration, which are pushed in
// the same navigation controller. While the user types, the content moves up so that the
// form stays above the keyboard. It closes that presentation itself once the state object
// reports a sign-in, so the login manager needs to know no screen.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/TextField.h"

namespace kit {
class Button;
class ImageView;
class Label;
class TapGestureRecognizer;
}

namespace zun {

class IntroduceViewController : public BaseViewController, public kit::TextFieldDelegate {
public:
    [[nodiscard]] static std::shared_ptr<IntroduceViewController> create();

    // How far the content moves up while the user types, and how long that takes.
    static constexpr double kRaiseDistance = 210;
    static constexpr double kRaiseDuration = 0.2;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void textFieldDidBeginEditing(kit::TextField& textField) override;
    bool textFieldShouldReturn(kit::TextField& textField) override;

    // Actions.
    void tapGestureAction();
    void returnAction() override;
    void loginAction();
    void wxlogin();
    void sinalogin();
    void qqlogin();
    void registAction();
    void forgetPassword();

    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bg() const { return m_bg; }
    [[nodiscard]] const std::shared_ptr<kit::View>& contentView() const { return m_contentView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    [[nodiscard]] const std::shared_ptr<kit::View>& thirdview() const { return m_thirdview; }
    [[nodiscard]] const std::shared_ptr<kit::TextField>& phone() const { return m_phone; }
    [[nodiscard]] const std::shared_ptr<kit::TextField>& password() const { return m_password; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& loginBtn() const { return m_loginBtn; }
    [[nodiscard]] const std::shared_ptr<kit::View>& bottomBar() const { return m_bottomBar; }
    [[nodiscard]] bool keyboardShow() const { return m_keyboardShow; }

protected:
    friend class kit::ViewController;
    IntroduceViewController() = default;

private:
    void addThirdLoginView();
    void addzunLoginView();
    void addRegistAndForgetPasswordView();
    void addTapGestureReg();
    // Ends editing in both fields and, while raised, moves the content back down.
    void lower();
    // Dismisses the navigation controller this screen tops while it is presented; a login
    // screen that is not shown, or one with another screen pushed over it, stays.
    void closeAfterSignIn();

    std::shared_ptr<kit::ImageView> m_bg;
    std::shared_ptr<kit::View> m_contentView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::View> m_thirdview;
    std::shared_ptr<kit::TextField> m_phone;
    std::shared_ptr<kit::TextField> m_password;
    std::shared_ptr<kit::Button> m_loginBtn;
    std::shared_ptr<kit::View> m_bottomBar;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
    bool m_keyboardShow = false;
};

}
