/*
 * An on/off control that keeps one fixed size whatever frame it is given. A tap ending on or near
 * it flips the state and sends ValueChanged, while setOn changes the state silently.
 */
#include "kit/ui/Switch.h"

#include "kit/graphics/GraphicsContext.h"

namespace kit {

std::shared_ptr<Switch> Switch::create(Rect frame)
{
    return View::make<Switch>(frame);
}

Switch::Switch(Rect frame)
    : Control({ frame.origin, kSize })
{
}

void Switch::setFrame(Rect frame)
{
    Control::setFrame({ frame.origin, kSize });
}

Size Switch::sizeThatFits(Size) const
{
    return kSize;
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(Color color)
{
    m_onTintColor = std::move(color);
    setNeedsDisplay();
}

void Switch::setTintColor(Color color)
{
    m_tintColor = std::move(color);
    setNeedsDisplay();
}

void Switch::setThumbTintColor(Color color)
{
    m_thumbTintColor = std::move(color);
    setNeedsDisplay();
}

void Switch::endTracking(Point location)
{
    // kTouchSlop grows the hit area on every side, so a tap that ends a little outside still
    // counts.
    if (!bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(location))
        return;
    setOn(!m_on, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::drawRect(GraphicsContext& context, Rect)
{
    Rect b = bounds();
    double radius = b.height() / 2;
    context.setFillColor(m_on ? m_onTintColor : m_tintColor);
    context.fillRoundedRect(b, radius);
    // The thumb is the height less a two-point margin. In 51 × 31 it is 27 across, at x 2 when off
    // and 22 when on.
    double d = b.height() - 4;
    double x = m_on ? b.maxX() - 2 - d : b.x() + 2;
    context.setFillColor(m_thumbTintColor);
    context.fillEllipse({ x, b.y() + 2, d, d });
}

}
