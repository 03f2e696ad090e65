#pragma once
// The conversation list, pushed by the message button. The chat feature fills it; for now
// it is a base screen with the list update that the message inbox's news use.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class MessageViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MessageViewController> create();

    // Shows the state object's conversation list anew.
    virtual void updateMessageList();

    // A received message updates the list; a fetched head picture redraws it.
    void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere) override;
    void didUpdateUserHead(const MessageObject& partner) override;

protected:
    friend class kit::ViewController;
    MessageViewController() = default;
};

}
