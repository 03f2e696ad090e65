#pragma once
// One finger on the screen, in place of the phone's touch object: where it is now and was
// before, which view it started on, its phase and how many quick taps it ends.

#include "kit/graphics/Geometry.h"

#include <memory>
#include <vector>

namespace kit {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    Touch(std::shared_ptr<View> view, std::shared_ptr<Window> window, Point windowLocation, double timestamp,
        int tapCount);

    // Location in the view's own coordinates; the window's when no view is given.
    [[nodiscard]] Point locationInView(const View* view) const;
    [[nodiscard]] Point previousLocationInView(const View* view) const;
    [[nodiscard]] Point windowLocation() const { return m_location; }
    [[nodiscard]] std::shared_ptr<View> view() const { return m_view.lock(); }
    [[nodiscard]] std::shared_ptr<Window> window() const { return m_window.lock(); }
    [[nodiscard]] TouchPhase phase() const { return m_phase; }
    [[nodiscard]] int tapCount() const { return m_tapCount; }
    [[nodiscard]] double timestamp() const { return m_timestamp; }

    // Used by the window as the finger moves.
    void moveTo(Point windowLocation, double timestamp, TouchPhase phase);

private:
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
    Point m_location;
    Point m_previous;
    double m_timestamp;
    int m_tapCount;
    TouchPhase m_phase = TouchPhase::Began;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

}
