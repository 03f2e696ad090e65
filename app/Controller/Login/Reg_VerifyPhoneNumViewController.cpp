/*
 * Second registration step: a single code field whose "下一步" sends the code, with the phone number
 * and account id from the first step, to the check-code endpoint. A reply with code 1 pushes the
 * profile step, carrying the same id and number.
 */
#include "Controller/Login/Reg_VerifyPhoneNumViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Controller/Login/Reg_SetInfoViewController.h"
#include "Model/Base/BaseObject.h"
#include "kit/ui/NavigationController.h"

namespace zun {

std::shared_ptr<Reg_VerifyPhoneNumViewController> Reg_VerifyPhoneNumViewController::create()
{
    return kit::ViewController::make<Reg_VerifyPhoneNumViewController>();
}

void Reg_VerifyPhoneNumViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setRemovesSwipeGesture(true);
    Row code;
    code.placeholder = "请输入手机验证码";
    code.keyboard = kit::KeyboardType::NumberPad;
    code.returnKey = kit::ReturnKeyType::Done;
    // The single row becomes field(0), which viewDidAppear focuses and nextAction reads.
    buildForm("手机号验证", { code }, "下一步", weakAction(&Reg_VerifyPhoneNumViewController::nextAction));
}

void Reg_VerifyPhoneNumViewController::viewDidAppear(bool animated)
{
    InputFormViewController::viewDidAppear(animated);
    field(0)->becomeFirstResponder();
}

void Reg_VerifyPhoneNumViewController::nextAction()
{
    auto code = field(0);
    code->resignFirstResponder();
    // An empty code sends nothing and shows no tip; the keyboard has already been closed by then.
    if (code->text().empty())
        return;
    verifyPhoneWithCode(code->text());
}

void Reg_VerifyPhoneNumViewController::verifyPhoneWithCode(const std::string& code)
{
    // Type "1" goes with the registration check, while the password recovery screen sends "2" to
    // the same endpoint; the id goes as its decimal text.
    RequestTool::Parameters form {
        { "type", "1" },
        { "code", code },
        { "phone", m_phone },
        { "uid", std::to_string(m_uid) },
    };
    std::weak_ptr<Reg_VerifyPhoneNumViewController> weak = self<Reg_VerifyPhoneNumViewController>();
    request<BaseObject>(
        Endpoints::url(Endpoints::kCheckPhoneCode), form, [weak](kit::Result<std::shared_ptr<BaseObject>> answer) {
            auto strong = weak.lock();
            // A gone screen, a failed request or any answer code other than 1 ends quietly and
            // pushes nothing.
            if (!strong || !answer || (*answer)->code != 1)
                return;
            auto next = Reg_SetInfoViewController::create();
            next->setUid(strong->m_uid);
            next->setPhone(strong->m_phone);
            next->setHidesBottomBarWhenPushed(true);
            if (auto navigation = strong->navigationController())
                navigation->pushViewController(next, true);
        });
}

}
