/*
 * Builds a two-row form of secure fields for the old and new password, and puts a "保存" button on
 * the navigation bar image instead of a footer button. editSureAction hides the keyboard and
 * checks, in order, that the old password is present, that the two differ and that the new one
 * meets PasswordRule. It then posts the user id with both passwords. Only a code-1 answer goes
 * back, stores the new password in the keychain under LoginManager's service and account, and
 * shows a tip. The message observer added in viewDidLoad is removed in the destructor.
 */
#include "Controller/Login/ChangePasswordViewController.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/PasswordRule.h"
#include "Model/Base/BaseObject.h"
#include "kit/foundation/Keychain.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"

namespace zun {

namespace {

constexpr std::size_t kOldRow = 0;
constexpr std::size_t kNewRow = 1;

}

std::shared_ptr<ChangePasswordViewController> ChangePasswordViewController::create()
{
    return kit::ViewController::make<ChangePasswordViewController>();
}

ChangePasswordViewController::~ChangePasswordViewController()
{
    removeMessageKVO();
}

void ChangePasswordViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    Row oldPassword;
    oldPassword.placeholder = "请输入旧密码";
    oldPassword.secure = true;
    oldPassword.returnKey = kit::ReturnKeyType::Done;
    // The new-password row copies the old one, so it is also secure with a Done key; only the
    // placeholder differs.
    Row newPassword = oldPassword;
    newPassword.placeholder = "请输入新密码";
    // An empty button title makes buildForm leave out the footer button, since saving is done from
    // the navigation bar.
    buildForm("修改密码", { oldPassword, newPassword }, "", nullptr);
    addNavBarMessageButton();
    addMessageKVO();

    double width = kit::Screen::mainScreen().bounds().width();
    // The button sits 80 points from the right edge; on a screen 375 wide that puts it at x 295,
    // 40 wide.
    m_saveButton = kit::Button::create(kit::ButtonType::Custom, { width - 80, origin_Y() + 7.0, 40, 30 });
    m_saveButton->setTitle(std::string("保存"));
    m_saveButton->setTitleColor(kit::Color::whiteColor());
    m_saveButton->titleLabel()->setFont(kit::Font::systemFont(14));
    m_saveButton->addTarget(self<ChangePasswordViewController>(), &ChangePasswordViewController::editSureAction,
        kit::ControlEvent::TouchUpInside);
    // Without a navigation bar image, the button is never added to the screen.
    if (auto bar = navBarBgImgView())
        bar->addSubview(m_saveButton);
}

void ChangePasswordViewController::viewDidAppear(bool animated)
{
    InputFormViewController::viewDidAppear(animated);
    // The old-password field takes focus once the screen is shown; buildForm made two rows, so row
    // 0 exists.
    field(kOldRow)->becomeFirstResponder();
}

void ChangePasswordViewController::editSureAction()
{
    auto oldField = field(kOldRow);
    auto newField = field(kNewRow);
    newField->resignFirstResponder();
    oldField->resignFirstResponder();
    const auto oldPassword = oldField->text();
    const auto newPassword = newField->text();
    // The checks stop at the first failure: an old password "abc123" with the same new one gets
    // "新旧密码相同" and never reaches the length rule.
    if (oldPassword.empty()) {
        CustomTools::showTipViewWithText("请输入密码");
        return;
    }
    if (oldPassword == newPassword) {
        CustomTools::showTipViewWithText("新旧密码相同");
        return;
    }
    if (!PasswordRule::acceptsNewPassword(newPassword)) {
        CustomTools::showTipViewWithText(PasswordRule::kLengthMessage);
        return;
    }
    // A missing user id is sent as an empty uid.
    RequestTool::Parameters form {
        { "uid", Zun_Application::sharedApplication().userid().value_or("") },
        { "oldpass", oldPassword },
        { "newpass", newPassword },
    };
    std::weak_ptr<ChangePasswordViewController> weak = self<ChangePasswordViewController>();
    request<BaseObject>(Endpoints::url(Endpoints::kEditPassword), form,
        [weak, newPassword](kit::Result<std::shared_ptr<BaseObject>> answer) {
            auto strong = weak.lock();
            // A closed screen, a failed request or any code other than 1 ends here with no tip and
            // nothing stored.
            if (!strong || !answer || (*answer)->code != 1)
                return;
            strong->returnAction();
            kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, newPassword);
            CustomTools::showTipViewWithText("密码修改成功");
        });
}

}
