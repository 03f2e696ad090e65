#pragma once
// The one-to-one chat screen. The chat feature fills it; for now it is a base screen with
// what the message inbox's news use: the partner's id, the list of shown messages (oldest
// first) and the table update.

#include "Controller/BaseViewController/BaseViewController.h"

#include <optional>
#include <string>
#include <vector>

namespace zun {

class MessageItem;

class ChatViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<ChatViewController> create();

    [[nodiscard]] const std::optional<std::string>& uid() const { return m_uid; }
    void setUid(std::optional<std::string> uid) { m_uid = std::move(uid); }
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>>& messageList() { return m_messageList; }

    // Reloads the chat's table.
    virtual void updateTable();

    // The message inbox's news while this chat is in front: a message from the partner is
    // shown at once, one from anybody else counts on the back button; a delivery result
    // for the partner updates the table.
    [[nodiscard]] bool showsConversationWith(const std::optional<std::string>& uid) const override;
    void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere) override;
    void messageInboxDidUpdateDelivery(const MessageItem& message) override;

protected:
    friend class kit::ViewController;
    ChatViewController() = default;

private:
    std::optional<std::string> m_uid;
    std::vector<std::shared_ptr<MessageItem>> m_messageList;
};

}
