#include "kit/ui/Window.h"

#include "kit/foundation/Clock.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ScrollView.h"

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
    layoutIfNeeded();
    if (isHidden() || !isUserInteractionEnabled())
        return;
    auto hit = hitTest(convertPointFrom(point, nullptr), nullptr);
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
    for (auto v = hit; v; v = v->superview()) {
        for (auto& recognizer : v->gestureRecognizers()) {
            if (!recognizer->isEnabled())
                continue;
            if (insideControl && recognizer->kind() == GestureKind::Tap)
                continue;
            active.recognizers.push_back(recognizer);
        }
        if (auto control = std::dynamic_pointer_cast<Control>(v); control && control->isEnabled())
            insideControl = true;
        if (!active.scrollView)
            if (auto scroll = std::dynamic_pointer_cast<ScrollView>(v); scroll && scroll->isScrollEnabled())
                active.scrollView = scroll;
    }
    m_active = std::move(active);
    std::weak_ptr<Window> weak = keep;
    for (auto& recognizer : m_active->recognizers)
        recognizer->setRecognitionHandler([weak] {
            if (auto window = weak.lock())
                window->afterRecognizers();
        });

    Event event = eventFor();
    for (auto& recognizer : std::vector(m_active->recognizers))
        recognizer->touchesBegan(event.touches, event);
    afterRecognizers();
    if (m_active && !m_active->viewCancelled)
        m_active->view->touchesBegan(event.touches, &event);
}

void Window::afterRecognizers()
{
    if (!m_active)
        return;
    std::shared_ptr<GestureRecognizer> winner;
    for (auto& recognizer : m_active->recognizers)
        if (recognizer->hasRecognized()) {
            winner = recognizer;
            break;
        }
    if (!winner)
        return;
    // One recogniser takes the gesture; the others give up.
    for (auto& recognizer : m_active->recognizers)
        if (recognizer != winner)
            recognizer->fail();
    if (winner->cancelsTouchesInView())
        cancelView();
}

void Window::cancelView()
{
    if (!m_active || m_active->viewCancelled)
        return;
    m_active->viewCancelled = true;
    Event event = eventFor();
    m_active->view->touchesCancelled(event.touches, &event);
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
    for (auto& recognizer : std::vector(m_active->recognizers))
        if (recognizer->state() != GestureState::Failed)
            recognizer->touchesMoved(event.touches, event);
    afterRecognizers();
    if (!m_active)
        return;

    auto scroll = m_active->scrollView;
    if (scroll && !m_active->dragging) {
        double dx = point.x - m_active->start.x, dy = point.y - m_active->start.y;
        bool taken = false;
        for (auto& recognizer : m_active->recognizers)
            taken = taken || recognizer->hasRecognized();
        if (!taken && std::hypot(dx, dy) >= kDragThreshold && scroll->canScrollAlong(dx, dy)) {
            m_active->dragging = true;
            for (auto& recognizer : m_active->recognizers)
                recognizer->fail();
            if (m_active->view != scroll)
                cancelView();
            scroll->beginDragging();
            scroll->dragBy({ dx, dy });
            return;
        }
    } else if (scroll && m_active->dragging) {
        scroll->dragBy(delta);
        return;
    }
    if (!m_active->viewCancelled)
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
        if (recognizer->state() != GestureState::Failed)
            recognizer->touchesEnded(event.touches, event);
    afterRecognizers();
    if (!m_active)
        return;
    if (m_active->dragging) {
        Point v = m_active->lastDelta;
        m_active->scrollView->endDragging(std::hypot(v.x, v.y) > 2 ? v : Point {});
    } else if (!m_active->viewCancelled) {
        m_active->view->touchesEnded(event.touches, &event);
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
    if (m_active->dragging)
        m_active->scrollView->endDragging({});
    cancelView();
    finishTouch();
}

void Window::finishTouch()
{
    if (!m_active)
        return;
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

}
