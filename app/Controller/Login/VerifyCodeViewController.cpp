/*
 * Password recovery code screen: the code goes with the phone number, given through setPhone, to
 * the check-code endpoint under type "2". A reply with code 1 pushes the new-password screen,
 * passing the key taken from the reply's body and the phone as the username.
 */
#include "Controller/Login/VerifyCodeViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Controller/BaseViewController/ScreenRequests.h"
#include "Controller/Login/NewPasswordViewController.h"
#include "kit/ui/NavigationController.h"

#include <nlohmann/json.hpp>

namespace zun {

std::shared_ptr<VerifyCodeViewController> VerifyCodeViewController::create()
{
    return kit::ViewController::make<VerifyCodeViewController>();
}

void VerifyCodeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setRemovesSwipeGesture(true);
    Row code;
    code.placeholder = "请输入验证码";
    code.keyboard = kit::KeyboardType::NumberPad;
    buildForm("找回密码", { code }, "下一步", weakAction(&VerifyCodeViewController::nextAction));
}

void VerifyCodeViewController::viewDidAppear(bool animated)
{
    InputFormViewController::viewDidAppear(animated);
    field(0)->becomeFirstResponder();
}

void VerifyCodeViewController::nextAction()
{
    const auto& code = field(0)->text();
    // An empty code sends nothing.
    if (code.empty())
        return;
    verifyPhoneWithCode(code);
}

void VerifyCodeViewController::verifyPhoneWithCode(const std::string& code)
{
    // The phone number fills both "phone" and "username".
    RequestTool::Parameters form {
        { "phone", m_phone },
        { "username", m_phone },
        { "code", code },
        { "type", "2" },
    };
    std::weak_ptr<VerifyCodeViewController> weak = self<VerifyCodeViewController>();
    getCurrentDataWithUrl(Endpoints::url(Endpoints::kCheckPhoneCode), form, std::nullopt,
        [weak](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            const nlohmann::json& answer = *result.json;
            auto strong = weak.lock();
            // Only a live screen with an answer code of 1 goes on; anything else ends silently.
            if (!strong || ScreenRequests::answerCode(answer) != 1)
                return;
            // The key goes back to the server as it came: a text, or a number's text.
            std::string key;
            // A missing or null body gives an empty key, and a string is used as it is. Any other
            // value becomes its JSON text, so a body of 4821 gives the key "4821".
            if (auto body = answer.find("body"); body != answer.end())
                key = body->is_string() ? body->get<std::string>() : (body->is_null() ? "" : body->dump());
            auto next = NewPasswordViewController::create();
            next->setKey(key);
            next->setUsername(strong->m_phone);
            next->setHidesBottomBarWhenPushed(true);
            if (auto navigation = strong->navigationController())
                navigation->pushViewController(next, true);
        });
}

}
