#pragma once
// The base of everything that takes touches and keyboard input, in place of the phone's
// responder: touch callbacks that pass up the chain by default, and the one first
// responder that receives typed text.

#include "kit/ui/Event.h"

#include <memory>
#include <string>

namespace kit {

// The keys, besides Return and Backspace, that edit text: the arrows, Home and End move the
// insertion point, Delete removes what follows it.
enum class EditingKey { Left, Right, Up, Down, Home, End, Delete };

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    // The next responder up the chain: a view's superview, or what a screen sets.
    [[nodiscard]] virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // Touches are handed up the chain unless overridden. Callers may pass no touches and
    // no event, as the app does when it sends a tap on by hand.
    virtual void touchesBegan(const TouchSet& touches, const Event* event);
    virtual void touchesMoved(const TouchSet& touches, const Event* event);
    virtual void touchesEnded(const TouchSet& touches, const Event* event);
    virtual void touchesCancelled(const TouchSet& touches, const Event* event);

    [[nodiscard]] virtual bool canBecomeFirstResponder() const { return false; }
    [[nodiscard]] virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder after the previous one resigned; false when refused.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const;
    [[nodiscard]] static std::shared_ptr<Responder> firstResponder();

    // Keyboard input, delivered to the first responder by the window.
    virtual void insertText(const std::string& text) { (void)text; }
    virtual void deleteBackward() { }
    virtual void insertReturn() { }
    virtual void pressEditingKey(EditingKey key) { (void)key; }

protected:
    // For subclasses that take or give up first responder in their own way.
    static void setFirstResponder(const std::shared_ptr<Responder>& responder);
};

}
