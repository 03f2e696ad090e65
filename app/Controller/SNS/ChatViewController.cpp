#include "Controller/SNS/ChatViewController.h"

namespace zun {

std::shared_ptr<ChatViewController> ChatViewController::create()
{
    return std::shared_ptr<ChatViewController>(new ChatViewController());
}

void ChatViewController::updateTable()
{
    if (baseTableView())
        baseTableView()->reloadData();
}

}
