/*
 * Asks the server to send a recovery code for the entered number. Once the server answers with
 * code 1, the code check screen is pushed with that number. An empty field sends nothing. The
 * number goes out as both phone and username, with type 2.
 */
#include "Controller/Login/PhoneNumViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Controller/Login/VerifyCodeViewController.h"
#include "Model/Base/BaseObject.h"
#include "kit/ui/NavigationController.h"

namespace zun {

std::shared_ptr<PhoneNumViewController> PhoneNumViewController::create()
{
    return kit::ViewController::make<PhoneNumViewController>();
}

void PhoneNumViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setRemovesSwipeGesture(true);
    Row phone;
    phone.placeholder = "请输入手机号码";
    phone.keyboard = kit::KeyboardType::NumberPad;
    buildForm("找回密码", { phone }, "下一步", weakAction(&PhoneNumViewController::nextAction));
}

void PhoneNumViewController::viewDidAppear(bool animated)
{
    InputFormViewController::viewDidAppear(animated);
    field(0)->becomeFirstResponder();
}

void PhoneNumViewController::nextAction()
{
    const auto& phone = field(0)->text();
    // Only emptiness is checked here; the number's format is left to the server.
    if (phone.empty())
        return;
    getPhoneCodeWithPhone(phone);
}

void PhoneNumViewController::getPhoneCodeWithPhone(const std::string& phone)
{
    RequestTool::Parameters form { { "type", "2" }, { "phone", phone }, { "username", phone } };
    std::weak_ptr<PhoneNumViewController> weak = self<PhoneNumViewController>();
    request<BaseObject>(Endpoints::url(Endpoints::kSendPhoneCode), form,
        [weak, phone](kit::Result<std::shared_ptr<BaseObject>> answer) {
            auto strong = weak.lock();
            // A failure or any code but 1 leaves the user on this screen with nothing pushed.
            if (!strong || !answer || (*answer)->code != 1)
                return;
            auto next = VerifyCodeViewController::create();
            next->setPhone(phone);
            next->setHidesBottomBarWhenPushed(true);
            if (auto navigation = strong->navigationController())
                navigation->pushViewController(next, true);
        });
}

}
