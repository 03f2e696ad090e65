// The base screen's services: its requests go through its ScreenRequests part, the
// profile fetch is the login manager's, the head picture of a new chat partner is fetched
// here, and the real-time channel's callbacks go to the message inbox.

#include "Controller/BaseViewController/BaseViewController.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Settings.h"

#include <nlohmann/json.hpp>

namespace zun {

ScreenRequests& BaseViewController::requests()
{
    // The part is made on first use, so every request operation below shares one ScreenRequests.
    if (!m_requests) {
        // Every answer that went through ends a running pull-to-refresh of the standard
        // table; the request keeps the screen alive until then.
        BaseViewController* screen = this;
        m_requests.emplace(self<BaseViewController>(), [screen] {
            // isReloading is false when there is no standard table, so a screen without one skips
            // this step.
            if (screen->isReloading())
                screen->doneLoadingTableViewData();
        });
    }
    return *m_requests;
}

void BaseViewController::getCurrentDataWithUrl(const std::string& url,
    const std::optional<RequestTool::Parameters>& parameter, const std::optional<std::string>& objectClassName,
    Block block)
{
    requests().send(url, parameter, objectClassName, std::move(block));
}

void BaseViewController::uploadImageWithUrl(const std::string& url,
    const std::optional<RequestTool::Parameters>& parameter, const std::shared_ptr<const kit::Image>& image,
    const std::optional<std::string>& objectClassName, Block block)
{
    requests().upload(url, parameter, image, objectClassName, std::move(block));
}

void BaseViewController::getUserInfo()
{
    // The signed-in session is the login manager's, and so is the one profile fetch.
    LoginManager::sharedInstance().getUserInfo();
}

void BaseViewController::getUserHead(const kit::Notification& notification)
{
    // The partner arrives in the notification under "partner"; a missing entry or a null pointer
    // ends here without a request.
    const auto* held = notification.value<std::shared_ptr<MessageObject>>("partner");
    if (!held || !*held)
        return;
    std::shared_ptr<MessageObject> partner = *held;
    // A partner whose picture address is already set and non-empty needs no fetch.
    if (partner->userface && !partner->userface->empty())
        return;
    // A partner without a uid sends an empty uidlist.
    RequestTool::Parameters parameters { { "uidlist", partner->uid.value_or("") } };
    std::weak_ptr<BaseViewController> weak = self<BaseViewController>();
    // Going through getCurrentDataWithUrl means an answer whose code is not 1 has already shown
    // its error text and ended a running pull-to-refresh before this block returns.
    getCurrentDataWithUrl(Endpoints::url(Endpoints::kUserFaces), parameters, std::nullopt,
        [weak, partner](const RequestTool::Answer& result, const std::optional<kit::Error>&) {
            const nlohmann::json& answer = *result.json;
            if (ScreenRequests::answerCode(answer) != 1)
                return;
            auto body = answer.find("body");
            if (body == answer.end() || !body->is_array())
                return;
            // Each object entry writes the same partner: with two entries the second address wins,
            // and the store and the hook run once per entry.
            for (const auto& entry : *body) {
                if (!entry.is_object())
                    continue;
                // The address is the mediaBaseURL setting followed by the entry's userface text; a
                // missing userface leaves only the base.
                partner->userface
                    = kit::Settings::string("mediaBaseURL") + ChatWireMessage::textOf(entry, "userface").value_or("");
                // The application's copy is updated even when the screen is gone; only the hook
                // needs the screen alive.
                Zun_Application::sharedApplication().updateMessageObject(*partner);
                if (auto strong = weak.lock())
                    strong->didUpdateUserHead(*partner);
            }
        });
}

void BaseViewController::followUid(const std::string& uid, std::int32_t actionType, std::function<void()> block)
{
    // Following, the login screen, the login gate and the record screen are all the ScreenRequests
    // part's; these methods keep the names the screens call.
    requests().followUid(uid, actionType, std::move(block));
}

void BaseViewController::presentLoginVC()
{
    requests().presentLoginVC();
}

void BaseViewController::checkWhetherLoginWithBlock(const std::function<void()>& block)
{
    requests().checkWhetherLoginWithBlock(block);
}

void BaseViewController::presentRecordScreenVC()
{
    requests().presentRecordScreenVC();
}

void BaseViewController::SocketIOManagerDidReceiveMessage(const nlohmann::json& message)
{
    // The three channel callbacks go to the app's one shared inbox, whatever screen receives them.
    MessageInbox::sharedInbox().SocketIOManagerDidReceiveMessage(message);
}

void BaseViewController::SocketIOManagerDidSendMessage(const nlohmann::json& message)
{
    MessageInbox::sharedInbox().SocketIOManagerDidSendMessage(message);
}

void BaseViewController::SocketIOManagerFailSendMessage(const nlohmann::json& message)
{
    MessageInbox::sharedInbox().SocketIOManagerFailSendMessage(message);
}

void BaseViewController::playNewMessageAudio()
{
    MessageInbox::playNewMessageAudio();
}

}
