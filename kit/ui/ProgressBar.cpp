/*
 * Keeps a progress value in 0 to 1 and draws the track over the whole bounds, then the done part
 * over it from the left edge.
 */
#include "kit/ui/ProgressBar.h"

#include "kit/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<ProgressBar> ProgressBar::create(Rect frame)
{
    return View::make<ProgressBar>(frame);
}

ProgressBar::ProgressBar(Rect frame)
    : View(frame)
{
    // The bar takes no touches.
    setUserInteractionEnabled(false);
}

void ProgressBar::setProgress(float progress, bool)
{
    // NaN is caught first, because std::clamp would pass NaN through unchanged.
    m_progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    setNeedsDisplay();
}

void ProgressBar::setProgressTintColor(Color color)
{
    m_progressTintColor = std::move(color);
    setNeedsDisplay();
}

void ProgressBar::setTrackTintColor(Color color)
{
    m_trackTintColor = std::move(color);
    setNeedsDisplay();
}

Rect ProgressBar::progressRect() const
{
    Rect b = bounds();
    // E.g. bounds 200 wide at progress 0.25 give a filled part 50 wide.
    return { b.x(), b.y(), b.width() * m_progress, b.height() };
}

void ProgressBar::drawRect(GraphicsContext& context, Rect)
{
    context.setFillColor(m_trackTintColor);
    context.fillRect(bounds());
    context.setFillColor(m_progressTintColor);
    context.fillRect(progressRect());
}

}
