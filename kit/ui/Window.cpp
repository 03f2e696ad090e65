#include "kit/ui/Window.h"

#include "kit/foundation/Clock.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
std::weak_ptr<Window>& currentKeyWindow()
{
    static std::weak_ptr<Window> window;
    return window;
}
}

std::shared_ptr<Window> Window::create(Rect frame)
{
    return View::make<Window>(frame);
}

Window::Window(Rect frame)
    : View(frame)
{
}

void Window::makeKeyAndVisible()
{
    currentKeyWindow() = self<Window>();
    setHidden(false);
}

std::shared_ptr<Window> Window::keyWindow()
{
    return currentKeyWindow().lock();
}

Event Window::eventFor() const
{
    Event event;
    if (m_active)
        event.touches = { m_active->touch };
    event.timestamp = Clock::current().uptime();
    return event;
}

std::shared_ptr<View> Window::touchedView() const
{
    return m_active ? m_active->view : nullptr;
}

void Window::touchDown(Point point)
{
    auto keep = self<Window>();
    if (m_active)
        touchCancel();
    // A press that begins while screens change is dropped whole: its moves and its release
    // find no touch, and it does not count towards a double tap on the screen that comes.
    if (ViewController::isTransitionUnderway()) {
        m_lastUpTime = -1;
        m_lastTapCount = 0;
        return;
    }
    layoutIfNeeded();
    if (isHidden() || !isUserInteractionEnabled())
        return;
    auto hit = hitTest(convertPointFrom(point, nullptr), nullptr);
    // The edit menu goes away at a touch anywhere but on itself; the touch goes on to what
    // it landed on.
    auto& menu = MenuController::sharedMenuController();
    if (menu.isMenuVisible()) {
        auto menuView = menu.menuView();
        if (!hit || !menuView || !hit->isDescendantOfView(menuView.get()))
            menu.setMenuVisible(false);
    }
    if (!hit)
        return;

    double now = Clock::current().uptime();
    bool again = m_lastUpTime >= 0 && now - m_lastUpTime <= kMultiTapInterval
        && std::hypot(point.x - m_lastUpPoint.x, point.y - m_lastUpPoint.y) <= kMultiTapDistance;
    int tapCount = again ? m_lastTapCount + 1 : 1;

    ActiveTouch active;
    active.touch = std::make_shared<Touch>(hit, keep, point, now, tapCount);
    active.view = hit;
    active.start = point;
    // Recognisers of the touched view and its ancestors, innermost first. A tap on an
    // enabled control belongs to the control, not to taps recognised further up.
    bool insideControl = false;
    bool ownDrag = false;
    bool delayed = false;
    for (auto v = hit; v; v = v->superview()) {
        for (auto& recognizer : v->gestureRecognizers()) {
            if (!recognizer->isEnabled())
                continue;
            if (insideControl && recognizer->kind() == GestureKind::Tap)
                continue;
            active.recognizers.push_back(recognizer);
        }
        if (auto control = std::dynamic_pointer_cast<Control>(v); control && control->isEnabled()) {
            insideControl = true;
            // A slider's drag is its own from the start: nothing holds it back.
            ownDrag = ownDrag || control->ownsDrags();
        }
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(v); scroll && scroll->isScrollEnabled()) {
            active.scrollViews.push_back(scroll);
            delayed = delayed || (!ownDrag && scroll != hit && scroll->delaysContentTouches());
        }
    }
    m_active = std::move(active);
    std::weak_ptr<Window> weak = keep;
    for (auto& recognizer : m_active->recognizers)
        recognizer->setArbiter({ [weak](GestureRecognizer& candidate) {
                                    auto window = weak.lock();
                                    return !window || window->mayRecognize(candidate);
                                },
            [weak](GestureRecognizer& winner) {
                if (auto window = weak.lock())
                    window->didRecognize(winner);
            } });

    Event event = eventFor();
    for (auto& recognizer : std::vector(m_active->recognizers))
        recognizer->touchesBegan(event.touches, event);
    if (!m_active || m_active->viewCancelled)
        return;
    if (!delayed) {
        beginView();
        return;
    }
    // The content sees the touch once the moment has passed without a scroll, or at once
    // when the finger lifts before that.
    m_active->beginTimer = RunLoop::main().schedule(kContentTouchDelay, [weak] {
        auto window = weak.lock();
        if (!window || !window->m_active)
            return;
        window->m_active->beginTimer = 0;
        window->beginView();
    });
}

void Window::beginView()
{
    if (!m_active || m_active->viewBegan || m_active->viewCancelled || m_active->dragging)
        return;
    auto keep = self<Window>();
    if (m_active->beginTimer) {
        RunLoop::main().cancelTimer(m_active->beginTimer);
        m_active->beginTimer = 0;
    }
    m_active->viewBegan = true;
    Event event = eventFor();
    auto view = m_active->view;
    view->touchesBegan(event.touches, &event);
    if (!m_active || m_active->viewCancelled)
        return;
    // A control that keeps what it tracks (a slider's knob) holds the touch: recognisers
    // around it give up, and no scroll view takes the drag.
    for (auto v = view; v; v = v->superview()) {
        auto control = std::dynamic_pointer_cast<Control>(v);
        if (!control || !control->ownsDrags() || !control->isTracking())
            continue;
        m_active->keeper = control;
        for (auto& recognizer : m_active->recognizers) {
            auto on = recognizer->view();
            if (!on || !on->isDescendantOfView(control.get()))
                recognizer->fail();
        }
        break;
    }
}

bool Window::mayRecognize(GestureRecognizer& candidate)
{
    if (!m_active)
        return true;
    // The touch is taken already: by a recogniser that recognised earlier in it (a long
    // press that began, a swipe), unless the two were declared to recognise together.
    for (auto& other : m_active->recognizers)
        if (other.get() != &candidate && other->hasRecognized() && !candidate.recognizesSimultaneouslyWith(*other))
            return false;
    // The candidate takes the touch, and the others give up before its actions run. The
    // window hands each step of the touch to the innermost recognisers first, so when
    // several would recognise at the same step the innermost is the one asked first.
    for (auto& other : std::vector(m_active->recognizers))
        if (other.get() != &candidate && !candidate.recognizesSimultaneouslyWith(*other))
            other->fail();
    return true;
}

void Window::didRecognize(GestureRecognizer& winner)
{
    if (m_active && winner.cancelsTouchesInView())
        cancelView();
}

void Window::cancelView()
{
    if (!m_active || m_active->viewCancelled)
        return;
    m_active->viewCancelled = true;
    if (m_active->beginTimer) {
        RunLoop::main().cancelTimer(m_active->beginTimer);
        m_active->beginTimer = 0;
    }
    // A view that never saw the touch begin has nothing to cancel.
    if (!m_active->viewBegan)
        return;
    Event event = eventFor();
    m_active->view->touchesCancelled(event.touches, &event);
}

std::shared_ptr<ScrollView> Window::scrollViewToDrag(Point point) const
{
    double dx = point.x - m_active->start.x, dy = point.y - m_active->start.y;
    if (m_active->dragging || m_active->keeper || std::hypot(dx, dy) < kDragThreshold)
        return nullptr;
    for (auto& recognizer : m_active->recognizers)
        if (recognizer->hasRecognized())
            return nullptr;
    // A stroke that the innermost scroll view cannot follow (across a horizontal strip)
    // goes to the one around it.
    for (auto& candidate : m_active->scrollViews)
        if (candidate->canScrollAlong(dx, dy))
            return candidate;
    return nullptr;
}

bool Window::startDragging(Point point)
{
    auto scroll = scrollViewToDrag(point);
    if (!scroll)
        return false;
    double dx = point.x - m_active->start.x, dy = point.y - m_active->start.y;
    m_active->dragging = true;
    m_active->scrollView = scroll;
    for (auto& recognizer : m_active->recognizers)
        recognizer->fail();
    if (m_active->view != scroll)
        cancelView();
    scroll->beginDragging();
    scroll->dragBy({ dx, dy });
    return true;
}

void Window::touchMove(Point point)
{
    if (!m_active)
        return;
    auto keep = self<Window>();
    Point previous = m_active->touch->windowLocation();
    m_active->touch->moveTo(point, Clock::current().uptime(), TouchPhase::Moved);
    Point delta { point.x - previous.x, point.y - previous.y };
    m_active->lastDelta = delta;
    Event event = eventFor();
    // A scroll view's drag stands where its pan recogniser would stand on the phone: the
    // recognisers inside it see the step first, and when none of them took the touch the
    // scroll view takes it before those around it. So a stroke that passes the drag's
    // distance and a swipe's at one step scrolls the panel under the finger rather than
    // swiping back the screen that holds it.
    auto recognizers = std::vector(m_active->recognizers);
    std::size_t inside = 0;
    if (auto scroll = scrollViewToDrag(point)) {
        while (inside < recognizers.size()) {
            auto on = recognizers[inside]->view();
            if (!on || on == scroll || !on->isDescendantOfView(scroll.get()))
                break;
            ++inside;
        }
    }
    auto offer = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && m_active; ++i)
            if (recognizers[i]->isEnabled() && recognizers[i]->state() != GestureState::Failed)
                recognizers[i]->touchesMoved(event.touches, event);
        return m_active.has_value();
    };
    if (!offer(0, inside) || startDragging(point) || !m_active)
        return;
    if (!offer(inside, recognizers.size()))
        return;
    if (m_active->dragging) {
        m_active->scrollView->dragBy(delta);
        return;
    }
    // A finger that travels while the touch-down is still held back is a stroke, not a
    // press, even where nothing scrolls that way: the content never sees it.
    if (m_active->beginTimer && std::hypot(point.x - m_active->start.x, point.y - m_active->start.y) >= kDragThreshold)
        cancelView();
    if (m_active->viewBegan && !m_active->viewCancelled)
        m_active->view->touchesMoved(event.touches, &event);
}

void Window::touchUp(Point point)
{
    if (!m_active)
        return;
    auto keep = self<Window>();
    double now = Clock::current().uptime();
    if (point != m_active->touch->windowLocation())
        touchMove(point);
    if (!m_active)
        return;
    m_active->touch->moveTo(point, now, TouchPhase::Ended);
    Event event = eventFor();
    for (auto& recognizer : std::vector(m_active->recognizers))
        if (recognizer->isEnabled() && recognizer->state() != GestureState::Failed)
            recognizer->touchesEnded(event.touches, event);
    if (!m_active)
        return;
    if (m_active->dragging) {
        Point v = m_active->lastDelta;
        m_active->scrollView->endDragging(std::hypot(v.x, v.y) > 2 ? v : Point {});
    } else if (!m_active->viewCancelled) {
        // A quick tap inside a scroll view reaches the content whole when the finger lifts.
        beginView();
        if (m_active && !m_active->viewCancelled) {
            event = eventFor();
            m_active->view->touchesEnded(event.touches, &event);
        }
    }
    m_lastUpTime = now;
    m_lastUpPoint = point;
    m_lastTapCount = m_active ? m_active->touch->tapCount() : 0;
    finishTouch();
}

void Window::touchCancel()
{
    if (!m_active)
        return;
    auto keep = self<Window>();
    m_active->touch->moveTo(m_active->touch->windowLocation(), Clock::current().uptime(), TouchPhase::Cancelled);
    Event event = eventFor();
    for (auto& recognizer : std::vector(m_active->recognizers))
        recognizer->touchesCancelled(event.touches, event);
    if (m_active && m_active->dragging)
        m_active->scrollView->endDragging({});
    cancelView();
    finishTouch();
}

void Window::finishTouch()
{
    if (!m_active)
        return;
    if (m_active->beginTimer)
        RunLoop::main().cancelTimer(m_active->beginTimer);
    auto recognizers = std::move(m_active->recognizers);
    m_active.reset();
    for (auto& recognizer : recognizers)
        recognizer->reset();
}

void Window::tap(Point point)
{
    touchDown(point);
    touchUp(point);
}

void Window::drag(Point from, Point to, int steps)
{
    touchDown(from);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        touchMove({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
    }
    touchUp(to);
}

void Window::scrollWheel(Point point, double dx, double dy)
{
    auto keep = self<Window>();
    // Like a press, a turn of the wheel while screens change is dropped: it would scroll a
    // screen that is going or one the person has not seen yet.
    if (ViewController::isTransitionUnderway())
        return;
    layoutIfNeeded();
    for (auto v = hitTest(convertPointFrom(point, nullptr), nullptr); v; v = v->superview()) {
        if (v->wheelScrolled(v->convertPointFrom(point, nullptr), dx, dy))
            return;
        auto scroll = std::dynamic_pointer_cast<ScrollView>(v);
        if (!scroll || !scroll->isScrollEnabled() || !scroll->canScrollAlong(-dx, -dy))
            continue;
        scroll->beginDragging();
        scroll->dragBy({ -dx, -dy });
        scroll->endDragging({});
        return;
    }
}

void Window::insertText(const std::string& text)
{
    if (auto responder = Responder::firstResponder())
        responder->insertText(text);
}

void Window::pressReturn()
{
    if (auto responder = Responder::firstResponder())
        responder->insertReturn();
}

void Window::pressBackspace()
{
    if (auto responder = Responder::firstResponder())
        responder->deleteBackward();
}

void Window::pressKey(EditingKey key)
{
    if (auto responder = Responder::firstResponder())
        responder->pressEditingKey(key);
}

}
