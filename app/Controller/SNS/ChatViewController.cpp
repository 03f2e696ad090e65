#include "Controller/SNS/ChatViewController.h"

#include "Common/SQLManager/MessageManager.h"
#include "Model/Message/MessageItem.h"
#include "kit/ui/Button.h"

namespace zun {

std::shared_ptr<ChatViewController> ChatViewController::create()
{
    return kit::ViewController::make<ChatViewController>();
}

void ChatViewController::updateTable()
{
    if (baseTableView())
        baseTableView()->reloadData();
}

bool ChatViewController::showsConversationWith(const std::optional<std::string>& uid) const
{
    return MessageManager::longLongValue(m_uid) == MessageManager::longLongValue(uid);
}

void ChatViewController::messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere)
{
    if (shownHere) {
        m_messageList.push_back(message);
        updateTable();
    } else if (auto button = returnBtn()) {
        updateReturnButtonTitle(button->tag() + 1);
    }
}

void ChatViewController::messageInboxDidUpdateDelivery(const MessageItem& message)
{
    if (showsConversationWith(message.uid))
        updateTable();
}

}
