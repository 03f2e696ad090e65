/*
 * Records where the touch came down, then checks on each move and at the end whether the stroke
 * runs far enough in an allowed direction with little sideways stray. A match ends the gesture at
 * once; a touch that ends without one fails it.
 */
#include "kit/ui/SwipeGestureRecognizer.h"

#include "kit/foundation/SharedFactory.h"

#include <cmath>

namespace kit {

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::create()
{
    return SharedFactory::make<SwipeGestureRecognizer>();
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    if (touch())
        m_start = touch()->windowLocation();
}

void SwipeGestureRecognizer::evaluate(bool final)
{
    if (state() != GestureState::Possible || !touch())
        return;
    Point p = touch()->windowLocation();
    double dx = p.x - m_start.x, dy = p.y - m_start.y;
    auto matches = [&](unsigned dir, double along, double across) {
        // For example, dx 50 and dy 20 match Right, since 50 ≥ 30 and 20 ≤ 30.
        return (m_direction & dir) && along >= kMinimumDistance && std::abs(across) <= along * kMaximumStray;
    };
    if (matches(Right, dx, dy) || matches(Left, -dx, dy) || matches(Down, dy, dx) || matches(Up, -dy, dx))
        setState(GestureState::Ended);
    else if (final)
        setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    evaluate(false);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    evaluate(true);
}

}
