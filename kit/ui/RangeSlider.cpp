/*
 * Keeps a lower and an upper value inside the minimum and maximum and at least the minimum range
 * apart, with that range capped by the span. It places each value along the width left over after
 * two handle widths, and draws the whole track, the stretch between the handles and the two
 * handles. beginTracking chooses a handle and remembers where the finger grabbed it.
 * continueTracking turns the finger's x back into a value through the public setters and sends
 * ValueChanged only when the value really moved.
 */
#include "kit/ui/RangeSlider.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<RangeSlider> RangeSlider::create(Rect frame)
{
    return View::make<RangeSlider>(frame);
}

RangeSlider::RangeSlider(Rect frame)
    : Control(frame)
{
}

void RangeSlider::clampValues()
{
    // The range is capped by the span, so that a minimum range wider than the whole span cannot
    // push the values outside it; for example minimum 0, maximum 2 and minimum range 3 give range
    // 2, so upper becomes 2 and lower becomes 0.
    float span = std::max(0.0f, m_maximumValue - m_minimumValue);
    float range = std::min(m_minimumRange, span);
    // Upper is clamped first because lower's bound is computed from it. The std::max keeps the
    // bounds given to std::clamp in order, which std::clamp requires. With 0 to 10 and range 3,
    // upper 2 becomes 3 and lower 5 becomes 0.
    m_upperValue = std::clamp(m_upperValue, m_minimumValue + range, std::max(m_minimumValue + range, m_maximumValue));
    m_lowerValue = std::clamp(m_lowerValue, m_minimumValue, m_upperValue - range);
    setNeedsDisplay();
}

void RangeSlider::setMinimumValue(float value)
{
    m_minimumValue = value;
    // Raises the maximum along with the minimum, so the span never turns negative.
    m_maximumValue = std::max(m_maximumValue, value);
    clampValues();
}

void RangeSlider::setMaximumValue(float value)
{
    m_maximumValue = value;
    m_minimumValue = std::min(m_minimumValue, value);
    clampValues();
}

void RangeSlider::setMinimumRange(float range)
{
    m_minimumRange = std::max(0.0f, range);
    clampValues();
}

void RangeSlider::setLowerValue(float value)
{
    float span = std::max(0.0f, m_maximumValue - m_minimumValue);
    // Only the lower value moves; it stops at the upper value less the range. The std::max keeps
    // the bounds in order, so with 0 to 10, upper 2 and range 3, any value becomes 0.
    m_lowerValue
        = std::clamp(value, m_minimumValue, std::max(m_minimumValue, m_upperValue - std::min(m_minimumRange, span)));
    setNeedsDisplay();
}

void RangeSlider::setUpperValue(float value)
{
    float span = std::max(0.0f, m_maximumValue - m_minimumValue);
    // The std::min keeps the lower bound at or below the maximum when the lower value already sits
    // near it.
    m_upperValue
        = std::clamp(value, std::min(m_maximumValue, m_lowerValue + std::min(m_minimumRange, span)), m_maximumValue);
    setNeedsDisplay();
}

void RangeSlider::setLowerHandleImage(std::shared_ptr<Image> image)
{
    m_lowerHandleImage = std::move(image);
    setNeedsDisplay();
}

void RangeSlider::setUpperHandleImage(std::shared_ptr<Image> image)
{
    m_upperHandleImage = std::move(image);
    setNeedsDisplay();
}

void RangeSlider::setTrackImage(std::shared_ptr<Image> image)
{
    m_trackImage = std::move(image);
    setNeedsDisplay();
}

void RangeSlider::setTrackBackgroundImage(std::shared_ptr<Image> image)
{
    m_trackBackgroundImage = std::move(image);
    setNeedsDisplay();
}

Size RangeSlider::handleSize(const std::shared_ptr<Image>& image) const
{
    if (image)
        return image->size();
    // Without an image, a handle is a square of 28 points, or the view's height when that is
    // smaller.
    double side = std::min(28.0, bounds().height());
    return { side, side };
}

// The lower handle stands left of its value and the upper handle right of it, so that
// the handles never cover the chosen range.
double RangeSlider::xForValue(float value, double handleWidth) const
{
    Rect b = bounds();
    // Example: width 200 and handle 28 leave 144 usable. Value 0.5 of 0 to 1 gives x 100, so the
    // lower handle spans 72 to 100 and the upper handle spans 100 to 128, and the two meet without
    // overlapping. A zero span puts every value at the start.
    double usable = std::max(0.0, b.width() - 2 * handleWidth);
    double span = m_maximumValue - m_minimumValue;
    double fraction = span > 0 ? (value - m_minimumValue) / span : 0;
    return b.x() + handleWidth + fraction * usable;
}

float RangeSlider::valueForX(double x, double handleWidth) const
{
    Rect b = bounds();
    // This is the inverse of xForValue. The usable width is at least 1, so there is no division by
    // zero, and the fraction is clamped, so a drag past either end stops at the minimum or the
    // maximum.
    double usable = std::max(1.0, b.width() - 2 * handleWidth);
    double fraction = std::clamp((x - b.x() - handleWidth) / usable, 0.0, 1.0);
    return float(m_minimumValue + fraction * (m_maximumValue - m_minimumValue));
}

Rect RangeSlider::lowerHandleRect() const
{
    Size s = handleSize(m_lowerHandleImage);
    double x = xForValue(m_lowerValue, s.width) - s.width;
    return { x, bounds().midY() - s.height / 2, s.width, s.height };
}

Rect RangeSlider::upperHandleRect() const
{
    Size s = handleSize(m_upperHandleImage);
    double x = xForValue(m_upperValue, s.width);
    return { x, bounds().midY() - s.height / 2, s.width, s.height };
}

bool RangeSlider::beginTracking(Point location)
{
    Rect lower = lowerHandleRect(), upper = upperHandleRect();
    double toLower = std::abs(location.x - lower.midX()), toUpper = std::abs(location.x - upper.midX());
    // The handle whose centre is nearer the finger is chosen; a tie goes to the lower handle.
    m_tracking = toLower <= toUpper ? Handle::Lower : Handle::Upper;
    // With both handles at the minimum only the upper one can move, and the other way round.
    if (m_lowerValue >= m_upperValue - m_minimumRange && m_lowerValue <= m_minimumValue)
        m_tracking = Handle::Upper;
    else if (m_lowerValue >= m_upperValue - m_minimumRange && m_upperValue >= m_maximumValue)
        m_tracking = Handle::Lower;
    // The lower handle's right edge and the upper handle's left edge are exactly the x of their
    // values. Measuring the offset from that edge lets continueTracking subtract it, so the handle
    // does not jump to the finger.
    m_grabOffset = location.x - (m_tracking == Handle::Lower ? lower.maxX() : upper.minX());
    setHighlighted(true);
    return true;
}

bool RangeSlider::continueTracking(Point location)
{
    if (m_tracking == Handle::None)
        return false;
    double x = location.x - m_grabOffset;
    if (m_tracking == Handle::Lower) {
        float old = m_lowerValue;
        // The setter stops the handle short of the other one. A drag beyond that stop changes
        // nothing, so it sends no event.
        setLowerValue(valueForX(x, handleSize(m_lowerHandleImage).width));
        if (old != m_lowerValue)
            sendActionsForControlEvents(ControlEvent::ValueChanged);
    } else {
        float old = m_upperValue;
        setUpperValue(valueForX(x, handleSize(m_upperHandleImage).width));
        if (old != m_upperValue)
            sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
    return true;
}

unsigned RangeSlider::touchUpEvent(bool) const
{
    return ControlEvent::TouchUpOutside;
}

Rect RangeSlider::drawingBounds() const
{
    return bounds().unionWith(lowerHandleRect()).unionWith(upperHandleRect());
}

void RangeSlider::drawRect(GraphicsContext& context, Rect)
{
    Rect b = bounds();
    Rect lower = lowerHandleRect(), upper = upperHandleRect();
    // The track is as high as its image, but never higher than the view; without an image it is 4
    // points high.
    double trackHeight = m_trackImage ? std::min(b.height(), m_trackImage->size().height) : 4;
    double y = b.midY() - trackHeight / 2;
    Rect whole { b.x(), y, b.width(), trackHeight };
    // The chosen stretch runs between the two values' positions and has zero width when the
    // handles meet.
    Rect chosen { lower.maxX(), y, std::max(0.0, upper.minX() - lower.maxX()), trackHeight };
    if (m_trackBackgroundImage) {
        context.drawImage(*m_trackBackgroundImage, whole);
    } else {
        context.setFillColor(Color::rgb255(183, 183, 183));
        context.fillRect(whole);
    }
    if (m_trackImage) {
        context.drawImage(*m_trackImage, chosen);
    } else {
        context.setFillColor(Color::rgb(0, 122 / 255.0, 1));
        context.fillRect(chosen);
    }
    auto drawHandle = [&](const std::shared_ptr<Image>& image, Rect r) {
        if (image) {
            context.drawImage(*image, r);
            return;
        }
        context.setFillColor(Color::whiteColor());
        context.fillEllipse(r);
    };
    // The handles are drawn last, so they lie over both tracks.
    drawHandle(m_lowerHandleImage, lower);
    drawHandle(m_upperHandleImage, upper);
}

}
