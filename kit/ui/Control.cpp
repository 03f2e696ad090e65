/*
 * The base of every control. It holds a list of target-actions, each with a bitmask of events, and
 * builds the state bitmask from the enabled, selected and highlighted flags. It turns the four
 * touch callbacks into control events and tracking hooks. touchesBegan decides whether the whole
 * touch is handled or passed on through m_passingTouch; moves update the highlight and
 * inside/outside with a slop margin; the end sends a touch-up event, and a cancel sends
 * TouchCancel.
 */
#include "kit/ui/Control.h"

#include <algorithm>

namespace kit {

std::shared_ptr<Control> Control::create(Rect frame)
{
    return View::make<Control>(frame);
}

Control::Control(Rect frame)
    : View(frame)
{
}

void Control::addTargetAction(const void* target, std::function<void(Control&)> action, unsigned events)
{
    // Entries are never merged, so a target added twice for the same event runs twice.
    m_targets.push_back({ target, std::move(action), events });
}

void Control::removeTarget(const void* target, unsigned events)
{
    // A null target takes the events away from every entry. An entry keeps its remaining events;
    // for example, removing TouchDown from TouchDown|TouchUpInside leaves TouchUpInside.
    for (auto& t : m_targets)
        if (!target || t.target == target)
            t.events &= ~events;
    std::erase_if(m_targets, [](const Target& t) { return t.events == 0; });
}

std::size_t Control::actionCount(unsigned events) const
{
    // An entry counts if it listens for any one of the given event bits.
    return std::size_t(std::ranges::count_if(m_targets, [&](const Target& t) { return (t.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // An action may release the control or remove targets; run on a copy and keep the
    // control alive until all have run.
    auto keep = self();
    // Because the loop runs on a copy, a target removed by an earlier action still runs during
    // this send.
    auto targets = m_targets;
    for (auto& t : targets)
        if (t.events & events)
            t.action(*this);
}

void Control::setEnabled(bool enabled)
{
    // There is no check for an unchanged value, so every call asks for drawing and layout again.
    m_enabled = enabled;
    setNeedsDisplay();
    setNeedsLayout();
}

void Control::setSelected(bool selected)
{
    m_selected = selected;
    setNeedsDisplay();
    setNeedsLayout();
}

void Control::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
    setNeedsLayout();
}

unsigned Control::state() const
{
    unsigned s = ControlState::Normal;
    if (m_highlighted)
        s |= ControlState::Highlighted;
    if (!m_enabled)
        s |= ControlState::Disabled;
    if (m_selected)
        s |= ControlState::Selected;
    return s;
}

Point Control::locationOf(const TouchSet& touches) const
{
    // With no touches, the centre of the bounds is used. Otherwise only the first touch's location
    // counts.
    return touches.empty() ? Point { bounds().midX(), bounds().midY() } : touches.front()->locationInView(this);
}

void Control::touchesBegan(const TouchSet& touches, const Event* event)
{
    // A disabled control does not handle touches: they go on to the view behind it in the
    // responder chain, such as the table row that holds a disabled field. The whole
    // sequence goes the way its beginning went, even if the control changes on the way.
    m_passingTouch = !m_enabled;
    if (m_passingTouch) {
        View::touchesBegan(touches, event);
        return;
    }
    auto keep = self();
    Point p = locationOf(touches);
    m_touchInside = true;
    setHighlighted(true);
    // A repeated tap sends TouchDown and TouchDownRepeat together in one send.
    if (!touches.empty() && touches.front()->tapCount() > 1)
        sendActionsForControlEvents(ControlEvent::TouchDown | ControlEvent::TouchDownRepeat);
    else
        sendActionsForControlEvents(ControlEvent::TouchDown);
    // If beginTracking returns false, the continue and end tracking hooks are skipped for the rest
    // of this touch.
    m_tracking = beginTracking(p);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event)
{
    if (m_passingTouch) {
        View::touchesMoved(touches, event);
        return;
    }
    // A control disabled in the middle of a touch ignores the moves that follow.
    if (!m_enabled)
        return;
    auto keep = self();
    Point p = locationOf(touches);
    bool wasInside = m_touchInside;
    // The slop margin lets a finger drift a little past the edge and still count as inside.
    m_touchInside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
    if (m_tracking)
        m_tracking = continueTracking(p);
    setHighlighted(m_touchInside);
    unsigned events = m_touchInside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter and Exit are sent only when the state changes; for example, leaving sends
    // TouchDragOutside|TouchDragExit in one call.
    if (wasInside != m_touchInside)
        events |= m_touchInside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event)
{
    if (m_passingTouch) {
        View::touchesEnded(touches, event);
        return;
    }
    if (!m_enabled) {
        // Disabled while the finger was down: the touch ends without an action.
        m_tracking = false;
        m_touchInside = false;
        setHighlighted(false);
        return;
    }
    auto keep = self();
    Point p = locationOf(touches);
    m_touchInside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
    if (m_tracking)
        endTracking(p);
    m_tracking = false;
    setHighlighted(false);
    // The touch-up event is chosen from whether the finger ended inside the slop area.
    sendActionsForControlEvents(touchUpEvent(m_touchInside));
    // Cleared here so the next touch sequence starts outside until touchesBegan sets it.
    m_touchInside = false;
}

void Control::touchesCancelled(const TouchSet& touches, const Event* event)
{
    if (m_passingTouch) {
        View::touchesCancelled(touches, event);
        return;
    }
    auto keep = self();
    if (m_tracking)
        cancelTracking();
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    // The highlight is always cleared, but only an enabled control sends TouchCancel.
    if (m_enabled)
        sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}
