/*
 * Keeps a value between a minimum and a maximum and draws it as a two-colour track split at the
 * thumb's centre. thumbRect maps the value to a thumb position, and valueAt maps a touch back to a
 * value; both work over the width less the thumb's width. beginTracking, continueTracking and
 * endTracking all feed track, which sends ValueChanged on every change when continuous, or once
 * when the drag ends when not.
 */
#include "kit/ui/Slider.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

#include <algorithm>

namespace kit {

std::shared_ptr<Slider> Slider::create(Rect frame)
{
    return View::make<Slider>(frame);
}

Slider::Slider(Rect frame)
    : Control(frame)
{
}

void Slider::setValue(float value, bool)
{
    // The upper bound is never below the lower one, as std::clamp needs. With min 0 and max 1, a
    // value of 1.5 becomes 1.
    value = std::clamp(value, m_minimumValue, std::max(m_minimumValue, m_maximumValue));
    // A player's progress set on every tick to where it is already asks for no frame.
    if (value == m_value)
        return;
    m_value = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(float value)
{
    m_minimumValue = value;
    // Raising the minimum above the maximum drags the maximum along with it, then the value is
    // clamped again.
    m_maximumValue = std::max(m_maximumValue, value);
    setValue(m_value);
    setNeedsDisplay();
}

void Slider::setMaximumValue(float value)
{
    m_maximumValue = value;
    m_minimumValue = std::min(m_minimumValue, value);
    setValue(m_value);
    setNeedsDisplay();
}

void Slider::setMinimumTrackTintColor(Color color)
{
    m_minimumTrackTintColor = std::move(color);
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(Color color)
{
    m_maximumTrackTintColor = std::move(color);
    setNeedsDisplay();
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state)
{
    // Only Highlighted sets the pressed image; any other state sets the normal one.
    if (state == ControlState::Highlighted)
        m_highlightedThumbImage = std::move(image);
    else
        m_thumbImage = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<Image> Slider::currentThumbImage() const
{
    if (isHighlighted() && m_highlightedThumbImage)
        return m_highlightedThumbImage;
    return m_thumbImage;
}

Size Slider::thumbSize() const
{
    if (auto image = currentThumbImage())
        return image->size();
    return { 28, 28 };
}

Rect Slider::thumbRect() const
{
    Rect b = bounds();
    Size t = thumbSize();
    double span = m_maximumValue - m_minimumValue;
    // An empty range puts the thumb at the left instead of dividing by zero. With bounds 200 wide,
    // a 28-point thumb and value 0.5 in 0..1, x = 0.5 × 172 = 86.
    double fraction = span > 0 ? (m_value - m_minimumValue) / span : 0;
    double x = b.x() + fraction * std::max(0.0, b.width() - t.width);
    return { x, b.midY() - t.height / 2, t.width, t.height };
}

float Slider::valueAt(Point location) const
{
    Rect b = bounds();
    double w = thumbSize().width;
    double usable = std::max(1.0, b.width() - w);
    // This inverts thumbRect, taking the touch as the thumb's centre. In those bounds, a touch at
    // x 100 gives (100 − 14) / 172 = 0.5.
    double fraction = std::clamp((location.x - b.x() - w / 2) / usable, 0.0, 1.0);
    return float(m_minimumValue + fraction * (m_maximumValue - m_minimumValue));
}

void Slider::track(Point location)
{
    float value = valueAt(location);
    if (value == m_value)
        return;
    setValue(value);
    // Remembered so that a non-continuous slider can send once when the drag ends.
    m_changedWhileTracking = true;
    if (m_continuous)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
}

bool Slider::beginTracking(Point location)
{
    // Reset for each drag, because the touch-down itself may already move the thumb.
    m_changedWhileTracking = false;
    track(location);
    return true;
}

bool Slider::continueTracking(Point location)
{
    track(location);
    return true;
}

void Slider::endTracking(Point)
{
    if (!m_continuous && m_changedWhileTracking)
        sendActionsForControlEvents(ControlEvent::ValueChanged);
}

Rect Slider::drawingBounds() const
{
    return bounds().unionWith(thumbRect());
}

void Slider::drawRect(GraphicsContext& context, Rect)
{
    Rect b = bounds();
    Rect thumb = thumbRect();
    double trackHeight = 2;
    double y = b.midY() - trackHeight / 2;
    context.setFillColor(m_minimumTrackTintColor);
    context.fillRect({ b.x(), y, thumb.midX() - b.x(), trackHeight });
    context.setFillColor(m_maximumTrackTintColor);
    context.fillRect({ thumb.midX(), y, b.maxX() - thumb.midX(), trackHeight });
    if (auto image = currentThumbImage()) {
        context.drawImage(*image, thumb);
    } else {
        context.setFillColor(Color::whiteColor());
        context.fillEllipse(thumb);
        context.setStrokeColor(Color::white(0.8));
        context.setLineWidth(0.5);
        context.beginPath();
        context.addArc({ thumb.midX(), thumb.midY() }, thumb.width() / 2 - 0.25, 0, 6.283185307179586);
        context.strokePath();
    }
}

}
