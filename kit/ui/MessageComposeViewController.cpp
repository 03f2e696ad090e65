/*
 * Both of the user's ways out of the composer end in the delegate's callback: send logs that
 * nothing here sends text messages and reports Failed, and cancel reports Cancelled.
 */
#include "kit/ui/MessageComposeViewController.h"

#include "kit/foundation/Log.h"

namespace kit {

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::create()
{
    return ViewController::make<MessageComposeViewController>();
}

void MessageComposeViewController::send()
{
    auto keep = self<MessageComposeViewController>();
    log("This machine cannot send text messages");
    if (auto d = messageComposeDelegate())
        d->didFinishWithResult(*this, MessageComposeResult::Failed);
}

void MessageComposeViewController::cancel()
{
    auto keep = self<MessageComposeViewController>();
    if (auto d = messageComposeDelegate())
        d->didFinishWithResult(*this, MessageComposeResult::Cancelled);
}

}
