#pragma once
// The app's message inbox: the real-time channel's delegate for the whole life of the
// app, so that no chat message is lost while no screen listens. It stores every received
// message and its sender in the state object, raises the unread flag, sounds the alert
// (when the messagePush setting allows), stores the delivery state of every sent message
// and the end of every received file, kept off the main thread (ReceivedFile) for the
// channel's pictures and voices and for the downloads of offline ones alike. The one
// screen in front, when there is one, hears of each of them through MessageInboxListener:
// the chat with the sender shows the message at once (and then the flag stays down and
// nothing sounds), any other screen may show what it likes.
//
// The inbox knows no screen; screens come to it. The base screen makes itself the front
// listener when it appears, which keeps the rule that the screen that appeared last is the
// one that shows a message.

#include "Common/SocketManager/SocketIOManagerCallBack.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace kit {
class SharedFactory;
}

namespace zun {

class MessageItem;

// What a screen in front learns from the inbox. Every operation has an empty default.
class MessageInboxListener {
public:
    virtual ~MessageInboxListener() = default;

    // Whether this screen shows the conversation with the user uid, so that a message
    // from him is read at once and raises no unread flag. The chat screen answers this.
    [[nodiscard]] virtual bool showsConversationWith(const std::optional<std::string>& uid) const
    {
        (void)uid;
        return false;
    }
    // A received message, already stored; shownHere tells that showsConversationWith
    // said yes for its sender.
    virtual void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere)
    {
        (void)message;
        (void)shownHere;
    }
    // The stored delivery state (3 sent, 2 failed) of a message sent to message.uid.
    virtual void messageInboxDidUpdateDelivery(const MessageItem& message) { (void)message; }
    // A received picture or voice, stored while its file was still coming (status 1),
    // whose file has ended: its path, status (0 kept, 2 failed) and measures are stored.
    virtual void messageInboxDidUpdateFile(const MessageItem& message) { (void)message; }
};

class MessageInbox : public SocketIOManagerCallBack, public std::enable_shared_from_this<MessageInbox> {
public:
    // The one inbox, made on first use; it lives as long as the process.
    [[nodiscard]] static MessageInbox& sharedInbox();

    // Makes the inbox the channel's delegate; the shell does it once, at launch.
    void install();
    [[nodiscard]] bool isInstalled() const;

    // The screen in front, held weakly; a destroyed one reads as none.
    void setFrontListener(const std::shared_ptr<MessageInboxListener>& listener);
    [[nodiscard]] std::shared_ptr<MessageInboxListener> frontListener() const { return m_front.lock(); }

    // The channel's callbacks.
    void SocketIOManagerDidReceiveMessage(const nlohmann::json& message) override;
    void SocketIOManagerDidSendMessage(const nlohmann::json& message) override;
    void SocketIOManagerFailSendMessage(const nlohmann::json& message) override;
    [[nodiscard]] bool respondsToDidReceiveMessage() const override { return true; }

    // Stores the end of a received message's file (its path, status 0 when the file was
    // kept or 2 when not, and its measured size or length) and tells the screen in front.
    void receivedFileDidEnd(const MessageItem& message);

    // Vibrates, then plays the short message alert.
    static void playNewMessageAudio();

private:
    friend class kit::SharedFactory;
    MessageInbox() = default;
    // Stores the send status of a sent message and tells the screen in front.
    void reportDelivery(const nlohmann::json& message, std::int32_t status);

    std::weak_ptr<MessageInboxListener> m_front;
};

}
