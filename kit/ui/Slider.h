#pragma once
// A one-handle slider, in place of the phone's slider: a value between a minimum and a
// maximum, track colours left and right of the thumb, an optional thumb image, and
// ValueChanged while the thumb is dragged (or once at the end when not continuous).

#include "kit/ui/Control.h"

namespace kit {

class Slider : public Control {
public:
    [[nodiscard]] static std::shared_ptr<Slider> create(Rect frame = {});

    [[nodiscard]] float value() const { return m_value; }
    // Clamped to the range; sends no event, as on the phone.
    void setValue(float value, bool animated = false);
    [[nodiscard]] float minimumValue() const { return m_minimumValue; }
    void setMinimumValue(float value);
    [[nodiscard]] float maximumValue() const { return m_maximumValue; }
    void setMaximumValue(float value);
    [[nodiscard]] bool isContinuous() const { return m_continuous; }
    void setContinuous(bool on) { m_continuous = on; }
    [[nodiscard]] const Color& minimumTrackTintColor() const { return m_minimumTrackTintColor; }
    void setMinimumTrackTintColor(Color color);
    [[nodiscard]] const Color& maximumTrackTintColor() const { return m_maximumTrackTintColor; }
    void setMaximumTrackTintColor(Color color);
    void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlState::Normal);
    [[nodiscard]] std::shared_ptr<Image> currentThumbImage() const;

    // Where the thumb is drawn in the bounds.
    [[nodiscard]] Rect thumbRect() const;
    void drawRect(GraphicsContext& context, Rect rect) override;
    // The bounds and the thumb, which may be higher than the bounds.
    [[nodiscard]] Rect drawingBounds() const override;

    [[nodiscard]] bool ownsDrags() const override { return true; }

protected:
    friend class View;
    explicit Slider(Rect frame);
    bool beginTracking(Point location) override;
    bool continueTracking(Point location) override;
    void endTracking(Point location) override;

private:
    [[nodiscard]] Size thumbSize() const;
    [[nodiscard]] float valueAt(Point location) const;
    void track(Point location);

    float m_value = 0;
    float m_minimumValue = 0;
    float m_maximumValue = 1;
    bool m_continuous = true;
    bool m_changedWhileTracking = false;
    Color m_minimumTrackTintColor = Color::rgb(0, 122 / 255.0, 1);
    Color m_maximumTrackTintColor = Color::rgb255(183, 183, 183);
    std::shared_ptr<Image> m_thumbImage;
    std::shared_ptr<Image> m_highlightedThumbImage;
};

}
