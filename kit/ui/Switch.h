#pragma once
// An on/off switch, in place of the phone's switch: a tap flips it and sends ValueChanged.

#include "kit/ui/Control.h"

namespace kit {

class Switch : public Control {
public:
    [[nodiscard]] static std::shared_ptr<Switch> create(Rect frame = {});

    [[nodiscard]] bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    [[nodiscard]] const Color& onTintColor() const { return m_onTintColor; }
    void setOnTintColor(Color color);
    [[nodiscard]] const Color& tintColor() const { return m_tintColor; }
    void setTintColor(Color color);
    [[nodiscard]] const Color& thumbTintColor() const { return m_thumbTintColor; }
    void setThumbTintColor(Color color);

    // The switch keeps the platform's size wherever it is put.
    void setFrame(Rect frame) override;
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

    static constexpr Size kSize { 51, 31 };

protected:
    friend class View;
    explicit Switch(Rect frame);
    void endTracking(Point location) override;

private:
    bool m_on = false;
    Color m_onTintColor = Color::rgb255(76, 217, 100);
    Color m_tintColor = Color::white(0.9);
    Color m_thumbTintColor = Color::whiteColor();
};

}
