/*
 * Recognizes a press held nearly still. touchesBegan records the start point and arms a one-shot
 * timer; when it fires with the recognizer still Possible and a touch tracked, the state becomes
 * Began. Moving past the allowed distance before then fails the gesture, movement after it reports
 * Changed, and lifting gives Ended, or Failed if the timer had not fired. Every exit path cancels
 * the timer.
 */
#include "kit/ui/LongPressGestureRecognizer.h"

#include "kit/foundation/SharedFactory.h"

#include <cmath>

namespace kit {

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create()
{
    return SharedFactory::make<LongPressGestureRecognizer>();
}

LongPressGestureRecognizer::~LongPressGestureRecognizer()
{
    cancelTimer();
}

void LongPressGestureRecognizer::cancelTimer()
{
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
    // Zero means no timer is pending.
    m_timer = 0;
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    // If the base class tracks no touch, no timer is armed.
    if (!touch())
        return;
    m_start = touch()->windowLocation();
    // Cancelling first keeps a single timer pending.
    cancelTimer();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = RunLoop::main().schedule(m_minimumPressDuration, [this, weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        // The timer has fired, so its id is cleared before anything else and a later cancelTimer
        // does not cancel a stale id.
        m_timer = 0;
        if (state() == GestureState::Possible && touch())
            setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    if (!touch())
        return;
    if (state() == GestureState::Possible) {
        Point p = touch()->windowLocation();
        // Starting at (0,0), a move to (6,8) is exactly 10 points and stays Possible, while a move
        // to (6,9) fails.
        if (std::hypot(p.x - m_start.x, p.y - m_start.y) > m_allowableMovement) {
            cancelTimer();
            setState(GestureState::Failed);
        }
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    cancelTimer();
    // Lifting before the timer fires fails the gesture.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    cancelTimer();
    GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset()
{
    cancelTimer();
    GestureRecognizer::reset();
}

}
