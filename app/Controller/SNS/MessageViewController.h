#pragma once
// The conversation list, pushed by the message button. The chat feature fills it; for now
// it is a base screen with the list update that the base screen's channel callbacks use.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class MessageViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MessageViewController> create();

    // Shows the state object's conversation list anew.
    virtual void updateMessageList();

protected:
    friend class kit::ViewController;
    MessageViewController() = default;
};

}
