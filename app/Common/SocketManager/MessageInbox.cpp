#include "Common/SocketManager/MessageInbox.h"

#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/SocketManager/ReceivedFile.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "kit/foundation/JsonNumber.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/media/SystemSound.h"
#include "kit/net/SocketIOClient.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

using json = nlohmann::json;

// What the channel reports of a sent message, as the stored message it updates.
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

MessageInbox& MessageInbox::sharedInbox()
{
    // Held by a shared pointer because the channel holds its delegate weakly.
    static const std::shared_ptr<MessageInbox> shared = kit::SharedFactory::make<MessageInbox>();
    return *shared;
}

void MessageInbox::install()
{
    SocketIOManager::sharedManager().setDelegate(shared_from_this());
}

bool MessageInbox::isInstalled() const
{
    return SocketIOManager::sharedManager().delegate().get() == this;
}

void MessageInbox::setFrontListener(const std::shared_ptr<MessageInboxListener>& listener)
{
    m_front = listener;
}

void MessageInbox::SocketIOManagerDidReceiveMessage(const nlohmann::json& message)
{
    auto& app = Zun_Application::sharedApplication();
    auto item = ChatWireMessage::readReceived(message);
    if (!item)
        return;
    auto front = frontListener();
    // The open chat with the sender shows the message at once: storing it must not raise
    // the unread flag, which would light every red dot for a message already on screen.
    bool shownHere = front && front->showsConversationWith(item->uid);
    auto flag = shownHere ? Zun_Application::UnreadFlag::Keep : Zun_Application::UnreadFlag::Raise;
    app.insertMessageItem(item, flag);
    app.insertMessageObject(ChatWireMessage::senderOf(message), flag);
    if (front)
        front->messageInboxDidReceiveMessage(item, shownHere);
    if (item->status == 1) {
        // The picture or voice is kept off the main thread; the message shows it coming
        // meanwhile and takes its end when it comes back.
        // The length the sender gives a voice is read by the number rule, as an offline
        // message's is by its model.
        auto claimedSeconds = item->type == 2 && message.contains("duration") ? kit::jsonInt32(message["duration"]) : 0;
        ReceivedFile::keep(
            *item, ReceivedFile::Base64 { ChatWireMessage::textOf(message, "buffer").value_or("") }, claimedSeconds,
            [item](const ReceivedFile::Kept& kept) {
                kept.applyTo(*item);
                sharedInbox().receivedFileDidEnd(*item);
            },
            // While the files come faster than they are kept, the channel reads no further.
            []() -> std::shared_ptr<void> {
                auto client = SocketIOManager::sharedManager().socketIO();
                return client ? client->holdReading() : nullptr;
            });
    }
    if (shownHere)
        return;
    app.setReceiveRemoteNot(true);
    if (app.messagePush())
        playNewMessageAudio();
}

void MessageInbox::SocketIOManagerDidSendMessage(const nlohmann::json& message)
{
    reportDelivery(message, 3);
}

void MessageInbox::SocketIOManagerFailSendMessage(const nlohmann::json& message)
{
    reportDelivery(message, 2);
}

void MessageInbox::reportDelivery(const nlohmann::json& message, std::int32_t status)
{
    auto item = deliveryResult(message, status);
    Zun_Application::sharedApplication().updateMessageItemSendStatus(*item);
    if (auto front = frontListener())
        front->messageInboxDidUpdateDelivery(*item);
}

void MessageInbox::receivedFileDidEnd(const MessageItem& message)
{
    Zun_Application::sharedApplication().updateMessageItemFile(message);
    if (auto front = frontListener())
        front->messageInboxDidUpdateFile(message);
}

void MessageInbox::playNewMessageAudio()
{
    kit::SystemSound::playSystemSound(kit::SystemSound::kVibrate);
    kit::SystemSound::playSystemSound(kit::SystemSound::kSMSReceived);
}

}
