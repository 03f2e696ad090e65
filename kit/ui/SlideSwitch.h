#pragma once
// A two-position slide switch with a title on each side: a knob covers the chosen side;
// a tap on the other side moves it there and sends ValueChanged.

#include "kit/graphics/Font.h"
#include "kit/ui/Control.h"

#include <string>

namespace kit {

class SlideSwitch : public Control {
public:
    [[nodiscard]] static std::shared_ptr<SlideSwitch> create(Rect frame, std::string leftTitle, std::string rightTitle);

    [[nodiscard]] const std::string& leftTitle() const { return m_titles[0]; }
    [[nodiscard]] const std::string& rightTitle() const { return m_titles[1]; }
    void setTitles(std::string leftTitle, std::string rightTitle);
    // 0 for the left position, 1 for the right one.
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    // Sends no event.
    void setSelectedIndex(int index, bool animated = false);
    [[nodiscard]] const Font& font() const { return m_font; }
    void setFont(Font font);
    void setKnobColor(Color color);
    void setTitleColor(Color color);
    void setSelectedTitleColor(Color color);

    // The knob over the chosen half.
    [[nodiscard]] Rect knobRect() const;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    friend class View;
    SlideSwitch(Rect frame, std::string leftTitle, std::string rightTitle);
    void endTracking(Point location) override;

private:
    std::string m_titles[2];
    int m_selectedIndex = 0;
    Font m_font = Font::systemFont(14);
    Color m_knobColor = Color::whiteColor();
    Color m_titleColor = Color::whiteColor();
    Color m_selectedTitleColor = Color::black();
};

}
