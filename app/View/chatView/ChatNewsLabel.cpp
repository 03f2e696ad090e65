/*
 * Makes the label take touches when it is created and gives it a tap recognizer. The tap shows the
 * shared edit menu over the label with a single copy item, which writes the label's text to the
 * general pasteboard.
 */
#include "View/chatView/ChatNewsLabel.h"

#include "kit/ui/MenuController.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace zun {

std::shared_ptr<ChatNewsLabel> ChatNewsLabel::create(kit::Rect frame)
{
    return kit::View::make<ChatNewsLabel>(frame);
}

ChatNewsLabel::ChatNewsLabel(kit::Rect frame)
    : kit::Label(frame)
{
}

void ChatNewsLabel::didCreate()
{
    kit::Label::didCreate();
    setUserInteractionEnabled(true);
    attachTapHandler();
}

void ChatNewsLabel::attachTapHandler()
{
    addGestureRecognizer(kit::TapGestureRecognizer::create(self<ChatNewsLabel>(), &ChatNewsLabel::handleTap));
}

void ChatNewsLabel::handleTap(kit::GestureRecognizer& recognizer)
{
    (void)recognizer;
    becomeFirstResponder();
    auto& menu = kit::MenuController::sharedMenuController();
    // The menu item holds the label weakly, so the shared menu does not keep it alive, and a copy
    // chosen after the label is gone does nothing.
    std::weak_ptr<ChatNewsLabel> weak = self<ChatNewsLabel>();
    menu.setMenuItems({ { kCopyTitle, [weak] {
                             if (auto strong = weak.lock())
                                 strong->copy();
                         } } });
    // The frame is in the superview's coordinates, so the menu points at the label itself.
    menu.setTargetRect(frame(), superview());
    menu.setMenuVisible(true, true);
}

void ChatNewsLabel::copy()
{
    kit::Pasteboard::generalPasteboard().setString(text());
}

}
