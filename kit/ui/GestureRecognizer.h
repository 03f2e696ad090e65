#pragma once
// The base of the gesture recognisers, in place of the phone's: a recogniser sits on a
// view, sees the touches of that view and its descendants before the view itself, and
// calls its targets' actions when it recognises its gesture. Targets are held weakly.
// One touch is recognised by one recogniser: the window lets the first that recognises
// (the innermost when several do at once) take it and makes the others fail before any
// action runs, unless the two are declared to recognise together.

#include "kit/graphics/Geometry.h"
#include "kit/ui/Event.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace kit {

class View;

enum class GestureKind { Tap, Swipe, LongPress };

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    virtual ~GestureRecognizer() = default;

    [[nodiscard]] virtual GestureKind kind() const = 0;

    // Adds an action on a target that is held weakly; the action takes the target and,
    // optionally, the recogniser.
    template<typename T, typename F> void addTarget(const std::shared_ptr<T>& target, F action)
    {
        std::weak_ptr<T> weak = target;
        addTargetAction(target.get(), [weak, action](GestureRecognizer& sender) {
            if (auto strong = weak.lock()) {
                if constexpr (std::is_invocable_v<F, T&, GestureRecognizer&>)
                    std::invoke(action, *strong, sender);
                else
                    std::invoke(action, *strong);
            }
        });
    }
    // An action without a target.
    void addAction(std::function<void(GestureRecognizer&)> action) { addTargetAction(nullptr, std::move(action)); }
    // Removes the actions of that target (every action when null).
    void removeTarget(const void* target);

    [[nodiscard]] std::shared_ptr<View> view() const { return m_view.lock(); }
    [[nodiscard]] GestureState state() const { return m_state; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouchesInView = on; }
    // Asked as the gesture is recognised; a no makes the recogniser fail instead, which
    // leaves the touch to the view and the others.
    void setShouldBegin(std::function<bool(GestureRecognizer&)> shouldBegin) { m_shouldBegin = std::move(shouldBegin); }
    // Asked, of this recogniser and another one of the same touch, whether both may
    // recognise it; one yes from either of the pair is enough.
    void setShouldRecognizeSimultaneously(std::function<bool(GestureRecognizer&, GestureRecognizer&)> together)
    {
        m_shouldRecognizeSimultaneously = std::move(together);
    }
    [[nodiscard]] bool recognizesSimultaneouslyWith(GestureRecognizer& other);
    [[nodiscard]] int numberOfTouchesRequired() const { return m_numberOfTouchesRequired; }
    void setNumberOfTouchesRequired(int n) { m_numberOfTouchesRequired = n; }

    // Where the gesture is, in the view's coordinates (the window's when none is given).
    [[nodiscard]] Point locationInView(const View* view) const;

    // Whether the recogniser has taken the gesture (began or ended recognising).
    [[nodiscard]] bool hasRecognized() const
    {
        return m_state == GestureState::Began || m_state == GestureState::Changed || m_state == GestureState::Ended;
    }

    // Called by the window with the touches of the view the recogniser sits on.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Makes a recogniser that has not recognised give up, as when another one took the gesture.
    void fail();
    // Back to the possible state after a touch sequence.
    virtual void reset();

    // Used by View when the recogniser is added or removed.
    void setView(View* view);
    // Used by the window, for the length of one touch, to decide whether the recogniser may
    // take the gesture (asked before any action runs, also from a timer) and to learn that
    // it took it (after its actions ran).
    struct Arbiter {
        std::function<bool(GestureRecognizer&)> mayRecognize;
        std::function<void(GestureRecognizer&)> didRecognize;
    };
    void setArbiter(Arbiter arbiter) { m_arbiter = std::move(arbiter); }

protected:
    GestureRecognizer() = default;
    // Moves to a state; entering began, changed, ended or cancelled calls the actions.
    void setState(GestureState state);
    [[nodiscard]] const std::shared_ptr<Touch>& touch() const { return m_touch; }

private:
    struct Target {
        const void* target;
        std::function<void(GestureRecognizer&)> action;
    };
    void addTargetAction(const void* target, std::function<void(GestureRecognizer&)> action);

    std::weak_ptr<View> m_view;
    std::vector<Target> m_targets;
    Arbiter m_arbiter;
    std::function<bool(GestureRecognizer&)> m_shouldBegin;
    std::function<bool(GestureRecognizer&, GestureRecognizer&)> m_shouldRecognizeSimultaneously;
    std::shared_ptr<Touch> m_touch;
    GestureState m_state = GestureState::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    int m_numberOfTouchesRequired = 1;
};

}
