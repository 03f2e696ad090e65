/*
 * Keeps a touch's location in window coordinates and converts it into any view's coordinates on
 * request; each move makes the current location the previous one.
 */
#include "kit/ui/Touch.h"

#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

Touch::Touch(
    std::shared_ptr<View> view, std::shared_ptr<Window> window, Point windowLocation, double timestamp, int tapCount)
    : m_view(view)
    , m_window(window)
    , m_location(windowLocation)
    , m_previous(windowLocation)
    , m_timestamp(timestamp)
    , m_tapCount(tapCount)
{
}

Point Touch::locationInView(const View* view) const
{
    auto window = m_window.lock();
    // With no view, or once the window has gone away, the unconverted window location is returned.
    if (!view || !window)
        return m_location;
    return view->convertPointFrom(m_location, window.get());
}

Point Touch::previousLocationInView(const View* view) const
{
    auto window = m_window.lock();
    if (!view || !window)
        return m_previous;
    return view->convertPointFrom(m_previous, window.get());
}

void Touch::moveTo(Point windowLocation, double timestamp, TouchPhase phase)
{
    // The old location is saved first, so previousLocationInView gives the location one move back.
    m_previous = m_location;
    m_location = windowLocation;
    m_timestamp = timestamp;
    m_phase = phase;
}

}
