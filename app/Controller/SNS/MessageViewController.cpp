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

}
