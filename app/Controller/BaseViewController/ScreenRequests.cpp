/*
 * Every request of a screen goes through send. send logs a loggable form of the URL and hands the
 * request to RequestTool. Its completion shows an error for any code other than 1, then runs the
 * caller's block, then runs the after-each hook. upload uses the same keep-alive but shows no
 * error text and skips the hook. followUid and checkWhetherLoginWithBlock check the shared
 * application's session and fall back to presentLoginVC.
 */
#include "Controller/BaseViewController/ScreenRequests.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "Model/Base/BaseObject.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/JsonNumber.h"
#include "kit/foundation/Log.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

#include <nlohmann/json.hpp>

namespace zun {

std::int64_t ScreenRequests::answerCode(const nlohmann::json& answer)
{
    // Arrays, strings, null and maps without a "code" key all read as 0, so they share the error
    // text of code 0.
    if (!answer.is_object())
        return 0;
    auto it = answer.find("code");
    return it == answer.end() ? 0 : kit::jsonInteger(*it);
}

void ScreenRequests::send(const std::string& url, const std::optional<RequestTool::Parameters>& parameters,
    const std::optional<std::string>& className, Block block)
{
    kit::log("urlString = ", Endpoints::loggable(url));
    // The screen is captured strongly so it lives until the completion ends. If it is already
    // gone, keep is null and the request is still sent.
    auto keep = m_screen.lock();
    bool withModel = className.has_value();
    RequestTool::getCurrentDataWithUrl(url, parameters, className,
        [keep, withModel, block = std::move(block), after = m_afterEachAnswer](
            const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            if (withModel) {
                // A failed request gives no model: its code reads 0, whose text is "网络错误".
                std::int64_t code = result.object ? result.object->code : 0;
                // Only code 1 passes without an error text. The block still runs after an error,
                // so it has to check the code itself.
                if (code != 1)
                    CustomTools::dismissError(CustomTools::getErrorMessageWithCode(code));
            } else {
                // A missing or non-map answer returns before both the block and the hook.
                if (!result.json || !result.json->is_object()) {
                    CustomTools::dismissError("数据异常");
                    return;
                }
                std::int64_t code = answerCode(*result.json);
                if (code != 1)
                    CustomTools::dismissError(CustomTools::getErrorMessageWithCode(code));
            }
            // The block runs before the hook, so the hook sees whatever the block changed.
            if (block)
                block(result, error);
            if (after)
                after();
        });
}

void ScreenRequests::upload(const std::string& url, const std::optional<RequestTool::Parameters>& parameters,
    const std::shared_ptr<const kit::Image>& image, const std::optional<std::string>& className, Block block)
{
    kit::log("urlString = ", Endpoints::loggable(url));
    // No error text is shown here, and m_afterEachAnswer never runs for uploads.
    auto keep = m_screen.lock();
    RequestTool::uploadImageWithUrl(url, parameters, image, className,
        [keep, block = std::move(block)](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            if (block)
                block(result, error);
        });
}

void ScreenRequests::followUid(const std::string& uid, std::int32_t actionType, std::function<void()> block)
{
    auto& app = Zun_Application::sharedApplication();
    if (!app.isLogin()) {
        presentLoginVC();
        return;
    }
    // Both ids are compared through longLongValue, not as strings.
    if (MessageManager::longLongValue(app.userid()) == MessageManager::longLongValue(uid)) {
        CustomTools::showTipViewWithText("您不能关注自己哟");
        return;
    }
    std::string url = Endpoints::url(Endpoints::kFollow,
        { { "uid", app.userid().value_or("") }, { "fid", uid }, { "type", std::to_string(actionType) } });
    request<BaseObject>(url, std::nullopt,
        [actionType, block = std::move(block)](const kit::Result<std::shared_ptr<BaseObject>>& answer) {
            // On failure the count stays unchanged and the block is skipped; send has already
            // shown any error text.
            if (!answer || (*answer)->code != 1)
                return;
            const auto& body = Zun_Application::sharedApplication().userbody();
            // Any actionType other than 1 or 0 shows no tip and changes no count, but the block
            // still runs.
            if (actionType == 1) {
                CustomTools::showTipViewWithText("关注成功");
                if (body)
                    body->follows_count += 1;
            } else if (actionType == 0) {
                CustomTools::showTipViewWithText("已取消关注");
                // The count is unsigned: an unfollow at 0 (a profile not yet refreshed)
                // leaves it at 0 instead of wrapping round to four billion.
                if (body && body->follows_count > 0)
                    body->follows_count -= 1;
            }
            if (block)
                block();
        });
}

void ScreenRequests::checkWhetherLoginWithBlock(const std::function<void()>& block)
{
    if (Zun_Application::sharedApplication().isLogin()) {
        if (block)
            block();
        return;
    }
    // The block is dropped; nothing runs it after a later login.
    presentLoginVC();
}

void ScreenRequests::presentLoginVC()
{
    auto screen = m_screen.lock();
    if (!screen)
        return;
    auto navigation = CustomNavigationController::create(IntroduceViewController::create());
    // When the screen is in a navigation controller, the login flow is presented from there so it
    // covers the whole stack; otherwise it is presented from the screen itself.
    std::shared_ptr<kit::ViewController> presenter = screen->navigationController();
    if (!presenter)
        presenter = screen;
    presenter->presentViewController(navigation, true);
}

void ScreenRequests::presentRecordScreenVC()
{
    auto screen = m_screen.lock();
    if (!screen)
        return;
    auto record = RecordMyScreenViewController::create();
    // The screenshot is taken before the presentation, so the blur shows the screen as it is at
    // that moment.
    record->setBlurredImage(
        ImageTools::getBlurredScreenshotFromView(screen->view(), kit::Screen::mainScreen().bounds().size, 3));
    screen->presentViewController(CustomNavigationController::create(record), true);
}

}
