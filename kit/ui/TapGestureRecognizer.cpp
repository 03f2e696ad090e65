/*
 * Recognises a tap: the state stays Possible while the touch stays within kAllowableMovement of
 * where it began in window coordinates, and becomes Ended once the touch's tap count reaches the
 * number required.
 */
#include "kit/ui/TapGestureRecognizer.h"

#include "kit/foundation/SharedFactory.h"

#include <cmath>

namespace kit {

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create()
{
    return SharedFactory::make<TapGestureRecognizer>();
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    GestureRecognizer::touchesBegan(touches, event);
    if (touch())
        m_start = touch()->windowLocation();
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    if (state() != GestureState::Possible || !touch())
        return;
    Point p = touch()->windowLocation();
    if (std::hypot(p.x - m_start.x, p.y - m_start.y) > kAllowableMovement)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    if (state() != GestureState::Possible || !touch())
        return;
    // With more than one tap required, a short count leaves the state Possible to wait for the
    // next tap; a single required tap fails.
    if (touch()->tapCount() >= m_numberOfTapsRequired)
        setState(GestureState::Ended);
    else if (m_numberOfTapsRequired <= 1)
        setState(GestureState::Failed);
}

}
