/*
 * Drives the last recovery screen. The shared input form supplies two secure rows. The entries
 * must match each other and pass the shared length rule. One request then sends them with the key
 * and username that the pushing screen set. Only a reply with code 1 shows the success tip and
 * pops back to the root. Any other answer, or a screen already gone, leaves the form as it was,
 * and this callback shows nothing.
 */
#include "Controller/Login/NewPasswordViewController.h"

#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Controller/Login/PasswordRule.h"
#include "Model/Base/BaseObject.h"
#include "kit/ui/NavigationController.h"

namespace zun {

std::shared_ptr<NewPasswordViewController> NewPasswordViewController::create()
{
    return kit::ViewController::make<NewPasswordViewController>();
}

void NewPasswordViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setRemovesSwipeGesture(true);
    Row first;
    first.placeholder = "请输入新密码";
    first.secure = true;
    first.returnKey = kit::ReturnKeyType::Done;
    // The second row copies the first, so it is also secure with a Done key; only its placeholder
    // differs.
    Row second = first;
    second.placeholder = "请再输入新密码";
    buildForm("找回密码", { first, second }, "完成", weakAction(&NewPasswordViewController::completeAction));
}

void NewPasswordViewController::viewDidAppear(bool animated)
{
    InputFormViewController::viewDidAppear(animated);
    field(0)->becomeFirstResponder();
}

void NewPasswordViewController::completeAction()
{
    auto first = field(0);
    auto second = field(1);
    first->resignFirstResponder();
    second->resignFirstResponder();
    // The match is checked before the length, so two different entries get the mismatch tip even
    // when both are too short.
    if (first->text() != second->text()) {
        CustomTools::showTipViewWithText("2次输入密码不相同");
        return;
    }
    if (!PasswordRule::acceptsNewPassword(first->text())) {
        CustomTools::showTipViewWithText(PasswordRule::kLengthMessage);
        return;
    }
    getBackPasswordWithNewPassword(first->text());
}

void NewPasswordViewController::getBackPasswordWithNewPassword(const std::string& password)
{
    RequestTool::Parameters form { { "key", m_key }, { "username", m_username }, { "password", password } };
    // The reply holds only a weak reference: if the screen is popped before it arrives, lock fails
    // and the reply is dropped.
    std::weak_ptr<NewPasswordViewController> weak = self<NewPasswordViewController>();
    request<BaseObject>(
        Endpoints::url(Endpoints::kFindPassword), form, [weak](kit::Result<std::shared_ptr<BaseObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !answer || (*answer)->code != 1)
                return;
            CustomTools::showTipViewWithText("找回密码成功!");
            // The root of this navigation stack is where the recovery started, so success lands
            // back there.
            if (auto navigation = strong->navigationController())
                navigation->popToRootViewControllerAnimated(true);
        });
}

}
