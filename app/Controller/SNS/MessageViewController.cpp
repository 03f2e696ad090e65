#include "Controller/SNS/MessageViewController.h"

namespace zun {

std::shared_ptr<MessageViewController> MessageViewController::create()
{
    return kit::ViewController::make<MessageViewController>();
}

void MessageViewController::updateMessageList()
{
    if (baseTableView())
        baseTableView()->reloadData();
}

void MessageViewController::messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere)
{
    (void)message;
    (void)shownHere;
    updateMessageList();
}

void MessageViewController::didUpdateUserHead(const MessageObject& partner)
{
    (void)partner;
    if (baseTableView())
        baseTableView()->reloadData();
}

}
