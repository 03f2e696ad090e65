#pragma once
// A two-handle slider that chooses a range between a minimum and a maximum, keeping the
// handles at least the minimum range apart. The handle nearer the finger follows it and
// sends ValueChanged; the end of every drag is reported as TouchUpOutside, which is the
// one event the trimming overlay listens to.

#include "kit/ui/Control.h"

namespace kit {

class RangeSlider : public Control {
public:
    [[nodiscard]] static std::shared_ptr<RangeSlider> create(Rect frame = {});

    [[nodiscard]] float minimumValue() const { return m_minimumValue; }
    void setMinimumValue(float value);
    [[nodiscard]] float maximumValue() const { return m_maximumValue; }
    void setMaximumValue(float value);
    [[nodiscard]] float minimumRange() const { return m_minimumRange; }
    void setMinimumRange(float range);
    [[nodiscard]] float lowerValue() const { return m_lowerValue; }
    // Clamped to the range and to the upper value less the minimum range.
    void setLowerValue(float value);
    [[nodiscard]] float upperValue() const { return m_upperValue; }
    void setUpperValue(float value);

    void setLowerHandleImage(std::shared_ptr<Image> image);
    void setUpperHandleImage(std::shared_ptr<Image> image);
    // The image stretched between the handles, and the one under the whole track.
    void setTrackImage(std::shared_ptr<Image> image);
    void setTrackBackgroundImage(std::shared_ptr<Image> image);

    [[nodiscard]] Rect lowerHandleRect() const;
    [[nodiscard]] Rect upperHandleRect() const;
    void drawRect(GraphicsContext& context, Rect rect) override;
    // The bounds and the handles, which may be higher than the bounds.
    [[nodiscard]] Rect drawingBounds() const override;

    [[nodiscard]] bool ownsDrags() const override { return true; }

protected:
    friend class View;
    explicit RangeSlider(Rect frame);
    bool beginTracking(Point location) override;
    bool continueTracking(Point location) override;
    [[nodiscard]] unsigned touchUpEvent(bool inside) const override;

private:
    [[nodiscard]] Size handleSize(const std::shared_ptr<Image>& image) const;
    [[nodiscard]] double xForValue(float value, double handleWidth) const;
    [[nodiscard]] float valueForX(double x, double handleWidth) const;
    void clampValues();

    float m_minimumValue = 0;
    float m_maximumValue = 1;
    float m_minimumRange = 0;
    float m_lowerValue = 0;
    float m_upperValue = 1;
    enum class Handle { None, Lower, Upper } m_tracking = Handle::None;
    double m_grabOffset = 0;
    std::shared_ptr<Image> m_lowerHandleImage;
    std::shared_ptr<Image> m_upperHandleImage;
    std::shared_ptr<Image> m_trackImage;
    std::shared_ptr<Image> m_trackBackgroundImage;
};

}
