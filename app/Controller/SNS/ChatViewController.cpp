#include "Controller/SNS/ChatViewController.h"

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

}
