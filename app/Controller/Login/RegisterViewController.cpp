/*
 * First registration step: a fixed region row, the phone field and the password field. The button
 * or the return key checks both lengths locally and then posts the registration. Only an answer
 * with code 1 and a readable user id saves the account and password and pushes the phone
 * verification step with that id.
 */
#include "Controller/Login/RegisterViewController.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/RequestTool/Endpoints.h"
#include "Controller/BaseViewController/ScreenRequests.h"
#include "Controller/Login/Reg_VerifyPhoneNumViewController.h"
#include "Model/Login/UserId.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"

#include <nlohmann/json.hpp>

namespace zun {

std::shared_ptr<RegisterViewController> RegisterViewController::create()
{
    return kit::ViewController::make<RegisterViewController>();
}

void RegisterViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The rows become fields 0, 1 and 2 in this order, so the phone is field(1) and the password
    // field(2), as viewDidAppear and registerAction rely on; the region row is only a disabled
    // display.
    Row region;
    region.text = "中国大陆+86";
    region.enabled = false;
    region.clearBackground = true;
    region.accessory = true;
    Row phone;
    phone.placeholder = "请输入手机号码";
    phone.keyboard = kit::KeyboardType::NumberPad;
    Row password;
    password.placeholder = "请输入6-12位密码";
    password.returnKey = kit::ReturnKeyType::Done;
    password.secure = true;
    buildForm("注册", { region, phone, password }, "下一步", weakAction(&RegisterViewController::registerAction));
}

void RegisterViewController::viewDidAppear(bool animated)
{
    InputFormViewController::viewDidAppear(animated);
    field(1)->becomeFirstResponder();
}

bool RegisterViewController::textFieldShouldReturn(kit::TextField& textField)
{
    // A strong reference keeps the controller alive while this method runs registerAction.
    auto keep = self<RegisterViewController>();
    textField.resignFirstResponder();
    registerAction();
    return true;
}

void RegisterViewController::registerAction()
{
    auto phone = field(1);
    auto password = field(2);
    phone->resignFirstResponder();
    password->resignFirstResponder();
    // Lengths count UTF-16 units and nothing else: any 11-unit text passes, while 10 or 12 units
    // show the format tip and send nothing.
    if (kit::utf16Length(phone->text()) != 11) {
        CustomTools::showTipViewWithText("手机号码格式不正确");
        return;
    }
    auto length = kit::utf16Length(password->text());
    // The bounds are inclusive: 6 and 12 pass, 5 or 13 are refused.
    if (length < 6 || length > 12) {
        CustomTools::showTipViewWithText("密码长度在6-12位之间");
        return;
    }
    registerWithAccount(phone->text(), password->text());
}

void RegisterViewController::registerWithAccount(const std::string& account, const std::string& password)
{
    RequestTool::Parameters form {
        { "type", "phone" },
        { "value", account },
        { "password", password },
        { "client", "2" },
    };
    std::weak_ptr<RegisterViewController> weak = self<RegisterViewController>();
    getCurrentDataWithUrl(Endpoints::url(Endpoints::kRegister), form, std::nullopt,
        [weak, account, password](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            const nlohmann::json& answer = *result.json;
            // Any code other than 1 returns without a tip or a save.
            if (ScreenRequests::answerCode(answer) != 1)
                return;
            // The new account's id is the body, by the rule of every signed-in user's id: an
            // answer without one made no account that could be used, so nothing is saved.
            auto body = answer.is_object() ? answer.find("body") : answer.end();
            auto uid = body != answer.end() ? userIdOf(*body) : std::nullopt;
            if (!uid) {
                CustomTools::showTipViewWithText(CustomTools::getErrorMessageWithCode(0));
                return;
            }
            // The saved login changes only for an account the server made: a refused
            // registration must not replace the login of an account that exists.
            kit::UserDefaults::standard().setString("account", account);
            kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, password);
            // The account and password are saved before the screen is looked up, so they stay
            // saved even when the screen is gone by the time the answer arrives; only the push
            // needs the screen.
            auto strong = weak.lock();
            if (!strong)
                return;
            auto next = Reg_VerifyPhoneNumViewController::create();
            next->setPhone(account);
            next->setUid(uid->value);
            next->setHidesBottomBarWhenPushed(true);
            if (auto navigation = strong->navigationController())
                navigation->pushViewController(next, true);
        });
}

}
