/*
 * Declares the long-press recognizer with defaults of 0.5 s of holding and 10 points of allowed
 * movement, measured in window coordinates.
 */
#pragma once
// A long press: the finger stays down, nearly still, for the minimum duration. The action
// runs when the press begins, as the finger moves, and when it ends.

#include "kit/foundation/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"

namespace kit {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    [[nodiscard]] static std::shared_ptr<LongPressGestureRecognizer> create();
    // Creates the recognizer and registers the target and action through addTarget.
    template<typename T, typename F>
    [[nodiscard]] static std::shared_ptr<LongPressGestureRecognizer> create(const std::shared_ptr<T>& target, F action)
    {
        auto r = create();
        r->addTarget(target, action);
        return r;
    }
    ~LongPressGestureRecognizer() override;

    [[nodiscard]] GestureKind kind() const override { return GestureKind::LongPress; }
    [[nodiscard]] double minimumPressDuration() const { return m_minimumPressDuration; }
    // The duration is read only in touchesBegan, so a change applies from the next press. The
    // movement limit is checked on every move.
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = seconds; }
    [[nodiscard]] double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override;

private:
    friend class SharedFactory;
    LongPressGestureRecognizer() = default;
    void cancelTimer();
    // The window location of the touch when the press began.
    Point m_start;
    double m_minimumPressDuration = 0.5;
    double m_allowableMovement = 10;
    // Zero means no timer is pending.
    TimerId m_timer = 0;
};

}
