#pragma once
// The base of the controls, in place of the phone's control: enabled, selected and
// highlighted state, touch tracking, and target-actions per control event. Targets are
// held weakly; several targets may share an event and each can be removed.

#include "kit/ui/View.h"

#include <functional>
#include <type_traits>

namespace kit {

namespace ControlEvent {
constexpr unsigned TouchDown = 1u << 0;
constexpr unsigned TouchDownRepeat = 1u << 1;
constexpr unsigned TouchDragInside = 1u << 2;
constexpr unsigned TouchDragOutside = 1u << 3;
constexpr unsigned TouchDragEnter = 1u << 4;
constexpr unsigned TouchDragExit = 1u << 5;
constexpr unsigned TouchUpInside = 1u << 6;
constexpr unsigned TouchUpOutside = 1u << 7;
constexpr unsigned TouchCancel = 1u << 8;
constexpr unsigned ValueChanged = 1u << 12;
constexpr unsigned EditingDidBegin = 1u << 16;
constexpr unsigned EditingChanged = 1u << 17;
constexpr unsigned EditingDidEnd = 1u << 18;
constexpr unsigned EditingDidEndOnExit = 1u << 19;
constexpr unsigned AllTouchEvents = 0x0FFFu;
constexpr unsigned AllEditingEvents = 0xF0000u;
constexpr unsigned AllEvents = 0xFFFFFFFFu;
}

// States as a bit set; a per-state value falls back to Normal.
namespace ControlState {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1u << 0;
constexpr unsigned Disabled = 1u << 1;
constexpr unsigned Selected = 1u << 2;
}

class Control : public View {
public:
    [[nodiscard]] static std::shared_ptr<Control> create(Rect frame = {});

    // Adds an action on a target held weakly; the action takes the target and,
    // optionally, the sending control.
    template<typename T, typename F> void addTarget(const std::shared_ptr<T>& target, F action, unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addTargetAction(
            target.get(),
            [weak, action](Control& sender) {
                if (auto strong = weak.lock()) {
                    if constexpr (std::is_invocable_v<F, T&, Control&>)
                        std::invoke(action, *strong, sender);
                    else
                        std::invoke(action, *strong);
                }
            },
            events);
    }
    // An action without a target; removed with removeTarget(nullptr, ...).
    void addAction(std::function<void(Control&)> action, unsigned events)
    {
        addTargetAction(nullptr, std::move(action), events);
    }
    // Removes the target's actions for those events (every target's when target is null).
    void removeTarget(const void* target, unsigned events = ControlEvent::AllEvents);
    // How many actions are registered for any of the events.
    [[nodiscard]] std::size_t actionCount(unsigned events = ControlEvent::AllEvents) const;
    // Runs the actions registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(unsigned events);

    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    [[nodiscard]] unsigned state() const;
    [[nodiscard]] bool isTracking() const { return m_tracking; }
    [[nodiscard]] bool isTouchInside() const { return m_touchInside; }
    // Whether a drag on this control is its own, as a slider's knob keeps a drag that
    // would otherwise read as a swipe back or a scroll: the touch reaches it at once, also
    // inside a scroll view, and while it tracks the touch, the recognisers and scroll
    // views around it leave the touch alone. A button leaves its touches to them.
    [[nodiscard]] virtual bool ownsDrags() const { return false; }

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

    // A finger that leaves the bounds by less than this still counts as inside.
    static constexpr double kTouchSlop = 70;

protected:
    friend class View;
    explicit Control(Rect frame);

    // Touch tracking for subclasses (sliders); locations are in the control's coordinates.
    virtual bool beginTracking(Point location)
    {
        (void)location;
        return true;
    }
    virtual bool continueTracking(Point location)
    {
        (void)location;
        return true;
    }
    virtual void endTracking(Point location) { (void)location; }
    virtual void cancelTracking() { }
    // The event a lifted finger sends; a control may report every end of a drag alike.
    [[nodiscard]] virtual unsigned touchUpEvent(bool inside) const
    {
        return inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside;
    }

private:
    struct Target {
        const void* target;
        std::function<void(Control&)> action;
        unsigned events;
    };
    void addTargetAction(const void* target, std::function<void(Control&)> action, unsigned events);
    [[nodiscard]] Point locationOf(const TouchSet& touches) const;

    std::vector<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    bool m_passingTouch = false;
};

}
