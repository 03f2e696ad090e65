/*
 * A single weak pointer shared by the whole process holds the first responder, so a responder that
 * is destroyed simply stops being first. Becoming, resigning and setting the first responder each
 * tell the shared menu controller. The touch methods pass the touches to nextResponder and stop
 * quietly where the chain ends.
 */
#include "kit/ui/Responder.h"

#include "kit/ui/MenuController.h"

namespace kit {

namespace {
std::weak_ptr<Responder>& currentFirstResponder()
{
    static std::weak_ptr<Responder> current;
    return current;
}
}

void Responder::touchesBegan(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event* event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

bool Responder::becomeFirstResponder()
{
    if (!canBecomeFirstResponder())
        return false;
    auto current = currentFirstResponder().lock();
    // A responder that is already first gets true at once, with no resign and no notification.
    if (current.get() == this)
        return true;
    // If the current first responder refuses to resign, this call fails and that one stays first.
    if (current && !current->resignFirstResponder())
        return false;
    currentFirstResponder() = weak_from_this();
    MenuController::sharedMenuController().firstResponderDidChange();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (!canResignFirstResponder())
        return false;
    // Resigning a responder that is not first still succeeds and leaves the current first
    // responder alone.
    if (isFirstResponder()) {
        currentFirstResponder().reset();
        // The edit menu acts for the first responder it was shown for, and goes with it.
        MenuController::sharedMenuController().firstResponderDidChange();
    }
    return true;
}

bool Responder::isFirstResponder() const
{
    return currentFirstResponder().lock().get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder()
{
    return currentFirstResponder().lock();
}

void Responder::setFirstResponder(const std::shared_ptr<Responder>& responder)
{
    // This skips both can-checks and the previous responder's resign.
    currentFirstResponder() = responder;
    MenuController::sharedMenuController().firstResponderDidChange();
}

}
