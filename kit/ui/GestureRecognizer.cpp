/*
 * Keeps a recogniser's targets, touch and state, and moves it through its states, running the
 * target actions on each move into began, changed, ended or cancelled. Subclasses call setState
 * from their touch handlers. The first move out of possible into began or ended is checked first
 * with the should-begin callback and then with the window's arbiter, and a refusal from either
 * turns it into failed. reset clears the touch and the arbiter, so the window sets the arbiter
 * again for each touch.
 */
#include "kit/ui/GestureRecognizer.h"

#include "kit/ui/View.h"

#include <algorithm>

namespace kit {

void GestureRecognizer::addTargetAction(const void* target, std::function<void(GestureRecognizer&)> action)
{
    m_targets.push_back({ target, std::move(action) });
}

void GestureRecognizer::removeTarget(const void* target)
{
    // A null target matches every entry, so it removes all actions, the ones without a target
    // included.
    std::erase_if(m_targets, [&](const Target& t) { return !target || t.target == target; });
}

void GestureRecognizer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Turning a recogniser off mid-gesture runs the actions once with cancelled before it goes
    // back to possible. A recogniser that already ended, failed or was cancelled is only reset.
    if (!enabled && m_state != GestureState::Possible) {
        if (m_state == GestureState::Began || m_state == GestureState::Changed)
            setState(GestureState::Cancelled);
        reset();
    }
}

Point GestureRecognizer::locationInView(const View* view) const
{
    return m_touch ? m_touch->locationInView(view) : Point {};
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    // Only the first touch is kept. locationInView reports that touch, and it gives the zero point
    // before any touch arrives.
    if (!touches.empty())
        m_touch = touches.front();
}

void GestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
}

void GestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
}

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        setState(GestureState::Failed);
}

void GestureRecognizer::fail()
{
    if (m_state == GestureState::Possible)
        setState(GestureState::Failed);
}

void GestureRecognizer::reset()
{
    m_state = GestureState::Possible;
    m_touch.reset();
    m_arbiter = {};
}

bool GestureRecognizer::recognizesSimultaneouslyWith(GestureRecognizer& other)
{
    // A recogniser always recognises together with itself.
    if (&other == this)
        return true;
    return (m_shouldRecognizeSimultaneously && m_shouldRecognizeSimultaneously(*this, other))
        || (other.m_shouldRecognizeSimultaneously && other.m_shouldRecognizeSimultaneously(other, *this));
}

void GestureRecognizer::setView(View* view)
{
    if (view)
        m_view = view->self();
    else
        m_view.reset();
}

void GestureRecognizer::setState(GestureState state)
{
    // Only the move out of possible is checked, so later moves to changed or ended are never
    // refused.
    bool begins = m_state == GestureState::Possible && (state == GestureState::Began || state == GestureState::Ended);
    if (begins) {
        // shared_from_this needs the recogniser to be owned by a shared_ptr; keep stops a callback
        // from destroying it in the middle of this call.
        auto keep = shared_from_this();
        if (m_shouldBegin && !m_shouldBegin(*this))
            state = GestureState::Failed;
        // The window settles which recogniser takes the touch before any action runs, so
        // that one touch never runs the actions of two that were not declared together.
        else if (m_arbiter.mayRecognize && !m_arbiter.mayRecognize(*this))
            state = GestureState::Failed;
    }
    m_state = state;
    if (state == GestureState::Failed || state == GestureState::Possible)
        return;
    // An action may remove this recogniser from its view or drop its target.
    auto keep = shared_from_this();
    // The actions run over a copy of the targets, and the arbiter's callback is copied too,
    // because an action may remove targets or call reset, which clears the arbiter.
    auto targets = m_targets;
    // The window hears of the recognition even when an action turned this recogniser off.
    bool recognized = hasRecognized();
    auto didRecognize = m_arbiter.didRecognize;
    for (auto& t : targets)
        t.action(*this);
    if (recognized && didRecognize)
        didRecognize(*this);
}

}
