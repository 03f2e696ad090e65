#include "Controller/SNS/MessageViewController.h"

namespace zun {

std::shared_ptr<MessageViewController> MessageViewController::create()
{
    return std::shared_ptr<MessageViewController>(new MessageViewController());
}

void MessageViewController::updateMessageList()
{
    if (baseTableView())
        baseTableView()->reloadData();
}

}
