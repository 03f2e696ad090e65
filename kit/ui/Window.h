#pragma once
// The root of a view tree, in place of the phone's window: it hit-tests touches from the
// top down, offers them to gesture recognisers first, then to the touched view, lets an
// enclosing scroll view take a drag, and passes typed text to the first responder. As on
// the phone, one touch is taken by one recogniser of the touched view and its ancestors
// (the first to recognise, the innermost when several do at once) unless a pair is
// declared to recognise together, a scroll view that can follow a stroke takes it from the
// recognisers around it (a screen's swipe back) when both would take it at one step, a
// scroll view holds back a touch-down from its content for a moment and drops it when the
// finger starts to scroll, and a control that keeps its
// touch (a slider's knob) is not interrupted by recognisers or scroll views around it. No
// touch or wheel reaches the screens while an animated push, pop, present or dismiss is
// under way.
// The desktop window and tests drive it with the input calls below.

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

#include <optional>
#include <vector>

namespace kit {

class Control;
class ScrollView;

class Window : public View {
public:
    [[nodiscard]] static std::shared_ptr<Window> create(Rect frame);

    virtual void makeKeyAndVisible();
    // The window that takes keyboard input, none before one was made key.
    [[nodiscard]] static std::shared_ptr<Window> keyWindow();

    // One finger, in window coordinates.
    void touchDown(Point point);
    void touchMove(Point point);
    void touchUp(Point point);
    void touchCancel();
    // Down and up at one point.
    void tap(Point point);
    // Down at one point, through the steps of a straight line, up at the other.
    void drag(Point from, Point to, int steps = 10);
    // A wheel or two-finger scroll over the point: the innermost scroll view under it that
    // can scroll moves by the amounts, as one drag without deceleration. Dropped while
    // screens change.
    void scrollWheel(Point point, double dx, double dy);

    // Keyboard input for the first responder.
    void insertText(const std::string& text);
    void pressReturn();
    void pressBackspace();
    void pressKey(EditingKey key);

    // The view under the finger while a touch is down.
    [[nodiscard]] std::shared_ptr<View> touchedView() const;

    // Two downs within this time and distance make a double tap.
    static constexpr double kMultiTapInterval = 0.35;
    static constexpr double kMultiTapDistance = 20;
    // A finger that moves this far inside a scroll view starts dragging it.
    static constexpr double kDragThreshold = 10;
    // How long a scroll view holds back a touch-down from its content, so that a finger
    // that starts to scroll does not first press what it landed on.
    static constexpr double kContentTouchDelay = 0.15;

protected:
    friend class View;
    explicit Window(Rect frame);

private:
    struct ActiveTouch {
        std::shared_ptr<Touch> touch;
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        // The scroll views around the touched view, innermost first.
        std::vector<std::shared_ptr<ScrollView>> scrollViews;
        // The one that took the drag.
        std::shared_ptr<ScrollView> scrollView;
        // A control that keeps the touch against recognisers and scrolling.
        std::shared_ptr<Control> keeper;
        Point start;
        Point lastDelta;
        TimerId beginTimer = 0;
        bool viewBegan = false;
        bool viewCancelled = false;
        bool dragging = false;
    };
    [[nodiscard]] Event eventFor() const;
    // Asked as a recogniser of the touch is about to recognise: whether it may, and if so
    // the others that may not recognise with it fail first.
    [[nodiscard]] bool mayRecognize(GestureRecognizer& candidate);
    void didRecognize(GestureRecognizer& winner);
    // Hands the touch-down to the touched view, once.
    void beginView();
    void cancelView();
    // The first scroll view around the touch that would start dragging with the finger at
    // the point: past the drag's distance, that way, while nothing else took the touch.
    [[nodiscard]] std::shared_ptr<ScrollView> scrollViewToDrag(Point point) const;
    // Starts dragging that scroll view.
    bool startDragging(Point point);
    void finishTouch();

    std::optional<ActiveTouch> m_active;
    double m_lastUpTime = -1;
    Point m_lastUpPoint;
    int m_lastTapCount = 0;
};

}
