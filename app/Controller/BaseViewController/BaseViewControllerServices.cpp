// The services of the base screen: server requests with the standard error display, the
// profile and head-picture fetches, following, the login gate and the presenters, and the
// real-time channel's callbacks.

#include "Controller/BaseViewController/BaseViewController.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/User/UserBody.h"
#include "Model/User/UserInfoObject.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Settings.h"
#include "kit/media/SystemSound.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

using json = nlohmann::json;

// A number, or a text that starts with one, as an integer; 0 for anything else.
std::int64_t integerValue(const json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        return number > -9.2e18 && number < 9.2e18 ? static_cast<std::int64_t>(number) : 0;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        std::size_t start = text.find_first_not_of(" \t\n");
        if (start == std::string::npos)
            return 0;
        std::int64_t number = 0;
        std::from_chars(text.data() + start + (text[start] == '+' ? 1 : 0), text.data() + text.size(), number);
        return number;
    }
    return 0;
}

std::int64_t integerOf(const json& map, const char* key)
{
    auto it = map.find(key);
    return it == map.end() ? 0 : integerValue(*it);
}
}

void BaseViewController::getCurrentDataWithUrl(const std::string& url,
    const std::optional<RequestTool::Parameters>& parameter, const std::optional<std::string>& objectClassName,
    Block block)
{
    kit::log("urlString = ", url);
    auto keep = self<BaseViewController>();
    bool withModel = objectClassName.has_value();
    RequestTool::getCurrentDataWithUrl(url, parameter, objectClassName,
        [keep, withModel, block = std::move(block)](
            const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            if (withModel) {
                // A failed request gives no model: its code reads 0, whose text is "网络错误".
                std::int64_t code = result.object ? result.object->code : 0;
                if (code != 1)
                    CustomTools::dismissError(CustomTools::getErrorMessageWithCode(code));
            } else {
                // An answer that is no map (a failed request among them) goes no further:
                // the block does not run and a running pull-to-refresh keeps spinning, as
                // the screens that send such requests expect.
                if (!result.json || !result.json->is_object()) {
                    CustomTools::dismissError("数据异常");
                    return;
                }
                std::int64_t code = integerOf(*result.json, "code");
                if (code != 1)
                    CustomTools::dismissError(CustomTools::getErrorMessageWithCode(code));
            }
            if (block)
                block(result, error);
            if (keep->m_reloading)
                keep->doneLoadingTableViewData();
        });
}

void BaseViewController::uploadImageWithUrl(const std::string& url,
    const std::optional<RequestTool::Parameters>& parameter, const std::shared_ptr<const kit::Image>& image,
    const std::optional<std::string>& objectClassName, Block block)
{
    kit::log("urlString = ", url);
    auto keep = self<BaseViewController>();
    RequestTool::uploadImageWithUrl(url, parameter, image, objectClassName,
        [keep, block = std::move(block)](const RequestTool::Answer& result, const std::optional<kit::Error>& error) {
            if (block)
                block(result, error);
        });
}

void BaseViewController::getUserInfo()
{
    auto& app = Zun_Application::sharedApplication();
    std::string url = kit::Settings::string("apiBaseURL") + "/User/getUserInfoByParamAPI"
        + "&value=" + RequestTool::escapeQueryValue(app.userid().value_or(""));
    getCurrentDataWithUrl(
        url, std::nullopt, "UserInfoObject", [](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            auto info = std::dynamic_pointer_cast<UserInfoObject>(result.object);
            if (info && info->code == 1)
                Zun_Application::sharedApplication().setUserbody(info->body);
        });
}

void BaseViewController::getUserHead(const kit::Notification& notification)
{
    const auto* held = notification.value<std::shared_ptr<MessageObject>>("partner");
    if (!held || !*held)
        return;
    std::shared_ptr<MessageObject> partner = *held;
    if (partner->userface && !partner->userface->empty())
        return;
    RequestTool::Parameters parameters { { "uidlist", partner->uid.value_or("") } };
    std::string url = kit::Settings::string("apiBaseURL") + "/Other/getUserFaceByUidList";
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
    getCurrentDataWithUrl(url, parameters, std::nullopt,
        [weak, partner](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            const json& answer = *result.json;
            if (integerOf(answer, "code") != 1)
                return;
            auto body = answer.find("body");
            if (body == answer.end() || !body->is_array())
                return;
            for (const auto& entry : *body) {
                if (!entry.is_object())
                    continue;
                partner->userface
                    = kit::Settings::string("mediaBaseURL") + ChatWireMessage::textOf(entry, "userface").value_or("");
                Zun_Application::sharedApplication().updateMessageObject(*partner);
                auto strong = weak.lock();
                if (auto list = std::dynamic_pointer_cast<MessageViewController>(strong); list && list->baseTableView())
                    list->baseTableView()->reloadData();
            }
        });
}

void BaseViewController::followUid(const std::string& uid, std::int32_t actionType, std::function<void()> block)
{
    auto& app = Zun_Application::sharedApplication();
    if (!app.isLogin()) {
        presentLoginVC();
        return;
    }
    if (MessageManager::longLongValue(app.userid()) == MessageManager::longLongValue(uid)) {
        CustomTools::showTipViewWithText("您不能关注自己哟");
        return;
    }
    std::string url = kit::Settings::string("apiBaseURL") + "/User/followAndUnfollowAPI"
        + "&uid=" + RequestTool::escapeQueryValue(app.userid().value_or(""))
        + "&fid=" + RequestTool::escapeQueryValue(uid) + "&type=" + std::to_string(actionType);
    getCurrentDataWithUrl(url, std::nullopt, "BaseObject",
        [actionType, block = std::move(block)](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            if (!result.object || result.object->code != 1)
                return;
            const auto& body = Zun_Application::sharedApplication().userbody();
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

void BaseViewController::presentLoginVC()
{
    auto navigation = CustomNavigationController::create(IntroduceViewController::create());
    std::shared_ptr<kit::ViewController> presenter = navigationController();
    if (!presenter)
        presenter = self<BaseViewController>();
    presenter->presentViewController(navigation, true);
}

void BaseViewController::checkWhetherLoginWithBlock(const std::function<void()>& block)
{
    if (Zun_Application::sharedApplication().isLogin()) {
        if (block)
            block();
        return;
    }
    presentLoginVC();
}

void BaseViewController::presentRecordScreenVC()
{
    auto record = RecordMyScreenViewController::create();
    record->setBlurredImage(
        ImageTools::getBlurredScreenshotFromView(view(), kit::Screen::mainScreen().bounds().size, 3));
    presentViewController(CustomNavigationController::create(record), true);
}

void BaseViewController::SocketIOManagerDidReceiveMessage(const nlohmann::json& message)
{
    auto keep = self<BaseViewController>();
    auto& app = Zun_Application::sharedApplication();
    auto item = ChatWireMessage::readReceived(message);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(keep);
    // The open chat with the sender shows the message at once: storing it must not raise
    // the unread flag, which would light every red dot for a message already on screen.
    bool shownAtOnce = chat && MessageManager::longLongValue(chat->uid()) == MessageManager::longLongValue(item->uid);
    auto flag = shownAtOnce ? Zun_Application::UnreadFlag::Keep : Zun_Application::UnreadFlag::Raise;
    app.insertMessageItem(item, flag);
    app.insertMessageObject(ChatWireMessage::senderOf(message), flag);
    if (shownAtOnce) {
        chat->messageList().push_back(item);
        chat->updateTable();
        return;
    }
    if (chat) {
        if (auto button = returnBtn())
            updateReturnButtonTitle(button->tag() + 1);
    } else if (auto list = std::dynamic_pointer_cast<MessageViewController>(keep)) {
        list->updateMessageList();
    }
    app.setReceiveRemoteNot(true);
    if (app.messagePush())
        playNewMessageAudio();
}

namespace {

std::shared_ptr<MessageItem> deliveryResult(const json& message, std::int32_t status)
{
    auto item = std::make_shared<MessageItem>();
    item->status = status;
    item->messagefrom = 1;
    if (!message.is_object())
        return item;
    item->uid = ChatWireMessage::textOf(message, "toid");
    item->time = ChatWireMessage::textOf(message, "time");
    if (message.contains("buffer")) {
        auto type = ChatWireMessage::textOf(message, "type").value_or("");
        item->type = type == "image" ? 1 : type == "audio" ? 2 : 0;
    }
    return item;
}

}

void BaseViewController::SocketIOManagerDidSendMessage(const nlohmann::json& message)
{
    reportDelivery(message, 3);
}

void BaseViewController::SocketIOManagerFailSendMessage(const nlohmann::json& message)
{
    reportDelivery(message, 2);
}

void BaseViewController::reportDelivery(const nlohmann::json& message, std::int32_t status)
{
    auto keep = self<BaseViewController>();
    auto item = deliveryResult(message, status);
    Zun_Application::sharedApplication().updateMessageItemSendStatus(*item);
    if (auto chat = std::dynamic_pointer_cast<ChatViewController>(keep);
        chat && MessageManager::longLongValue(chat->uid()) == MessageManager::longLongValue(item->uid))
        chat->updateTable();
}

void BaseViewController::playNewMessageAudio()
{
    kit::SystemSound::playSystemSound(kit::SystemSound::kVibrate);
    kit::SystemSound::playSystemSound(kit::SystemSound::kSMSReceived);
}

}
