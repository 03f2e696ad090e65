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
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool on)
{
    m_hidesWhenStopped = on;
    setHidden(on && !m_animating);
}

Size ActivityIndicator::sizeThatFits(Size) const
{
    double side = m_style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    return { side, side };
}

void ActivityIndicator::drawRect(GraphicsContext& context, Rect)
{
    // Twelve spokes fading round the circle, the look of the spinner at rest.
    Rect b = bounds();
    double radius = std::min(b.width(), b.height()) / 2;
    Point c { b.midX(), b.midY() };
    context.setLineWidth(std::max(1.5, radius / 5));
    for (int i = 0; i < 12; ++i) {
        double angle = i * 3.141592653589793 / 6;
        context.setStrokeColor(m_color.withAlpha(m_color.alpha * (0.25 + 0.75 * i / 11.0)));
        context.beginPath();
        context.moveTo({ c.x + std::cos(angle) * radius * 0.5, c.y + std::sin(angle) * radius * 0.5 });
        context.lineTo({ c.x + std::cos(angle) * radius * 0.95, c.y + std::sin(angle) * radius * 0.95 });
        context.strokePath();
    }
}

}
