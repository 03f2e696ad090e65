#include "kit/ui/ActivityIndicator.h"

#include "kit/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
Color colorOf(ActivityIndicatorStyle style)
{
    return style == ActivityIndicatorStyle::Gray ? Color::white(0.5) : Color::whiteColor();
}
}

std::shared_ptr<ActivityIndicator> ActivityIndicator::create(ActivityIndicatorStyle style, Rect frame)
{
    return View::make<ActivityIndicator>(style, frame);
}

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style, Rect frame)
    : View(frame)
    , m_style(style)
    , m_color(colorOf(style))
{
    if (frame.isEmpty()) {
        Size s = sizeThatFits({});
        setFrame({ frame.origin, s });
    }
    setHidden(true);
    setUserInteractionEnabled(false);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style)
{
    m_style = style;
    m_color = colorOf(style);
    setNeedsDisplay();
}

void ActivityIndicator::setColor(Color color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating()
{
    m_animating = true;
    setHidden(false);
    setNeedsDisplay();
    updateTurning();
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
    updateTurning();
}

void ActivityIndicator::setHidesWhenStopped(bool on)
{
    m_hidesWhenStopped = on;
    setHidden(on && !m_animating);
}

void ActivityIndicator::setHidden(bool hidden)
{
    View::setHidden(hidden);
    updateTurning();
}

void ActivityIndicator::didMoveToWindow()
{
    View::didMoveToWindow();
    updateTurning();
}

void ActivityIndicator::updateTurning()
{
    // The constructor hides the spinner before it is in its shared pointer; it does not
    // animate then, so nothing here needs the pointer.
    if (m_animating && isShown())
        startTurning();
    else
        stopTurning();
}

void ActivityIndicator::startTurning()
{
    if (m_turnTimer)
        return;
    // The timer holds the spinner weakly and ends itself once the spinner is gone.
    auto id = std::make_shared<TimerId>(0);
    std::weak_ptr<ActivityIndicator> weak = self<ActivityIndicator>();
    *id = RunLoop::main().schedule(
        kTurnInterval,
        [weak, id] {
            if (auto spinner = weak.lock())
                spinner->turn();
            else
                RunLoop::main().cancelTimer(*id);
        },
        kTurnInterval);
    m_turnTimer = *id;
}

void ActivityIndicator::stopTurning()
{
    if (m_turnTimer)
        RunLoop::main().cancelTimer(m_turnTimer);
    m_turnTimer = 0;
}

void ActivityIndicator::turn()
{
    // A spinner whose superview was hidden or faded out, or that was scrolled out of sight,
    // stops asking for frames; drawing it again, once it can be seen, starts it again.
    if (!isShown()) {
        stopTurning();
        return;
    }
    m_phase = (m_phase + 1) % kSpokes;
    setNeedsDisplay();
}

Size ActivityIndicator::sizeThatFits(Size) const
{
    double side = m_style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    return { side, side };
}

void ActivityIndicator::drawRect(GraphicsContext& context, Rect)
{
    // A spinner that stopped turning while something hid it turns again once it is drawn
    // where it can be seen (the window draws every view in its tree, also those out of
    // sight, so that is asked here).
    if (m_animating && !m_turnTimer)
        updateTurning();
    // Twelve spokes fading round the circle, the brightest one moving on as it turns.
    Rect b = bounds();
    double radius = std::min(b.width(), b.height()) / 2;
    Point c { b.midX(), b.midY() };
    context.setLineWidth(std::max(1.5, radius / 5));
    for (int i = 0; i < kSpokes; ++i) {
        double angle = (i + m_phase) * 2 * 3.141592653589793 / kSpokes;
        context.setStrokeColor(m_color.withAlpha(m_color.alpha * (0.25 + 0.75 * i / (kSpokes - 1.0))));
        context.beginPath();
        context.moveTo({ c.x + std::cos(angle) * radius * 0.5, c.y + std::sin(angle) * radius * 0.5 });
        context.lineTo({ c.x + std::cos(angle) * radius * 0.95, c.y + std::sin(angle) * radius * 0.95 });
        context.strokePath();
    }
}

}
