/*
 * Draws a pill split into two titled halves, with a knob filling the chosen half. Every setter
 * only stores its value and asks for a redraw, so drawRect derives the whole picture from the
 * titles, the index and the colours. A tap that ends inside the bounds picks a half by the centre
 * line. When that half differs from the chosen one, the knob moves there and ValueChanged is sent;
 * setSelectedIndex moves the knob silently.
 */
#include "kit/ui/SlideSwitch.h"

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/TextLayout.h"

namespace kit {

std::shared_ptr<SlideSwitch> SlideSwitch::create(Rect frame, std::string leftTitle, std::string rightTitle)
{
    return View::make<SlideSwitch>(frame, std::move(leftTitle), std::move(rightTitle));
}

SlideSwitch::SlideSwitch(Rect frame, std::string leftTitle, std::string rightTitle)
    : Control(frame)
    , m_titles { std::move(leftTitle), std::move(rightTitle) }
{
    setBackgroundColor(Color::white(0, 0.4));
    // Half the given frame's height gives fully rounded ends, and clipping keeps the knob inside
    // that outline.
    setCornerRadius(frame.height() / 2);
    setClipsToBounds(true);
}

void SlideSwitch::setTitles(std::string leftTitle, std::string rightTitle)
{
    m_titles[0] = std::move(leftTitle);
    m_titles[1] = std::move(rightTitle);
    setNeedsDisplay();
}

void SlideSwitch::setSelectedIndex(int index, bool)
{
    // Any index other than 0 means the right half, so 5 and -1 both select 1. The animated flag is
    // ignored.
    m_selectedIndex = index == 0 ? 0 : 1;
    setNeedsDisplay();
}

void SlideSwitch::setFont(Font font)
{
    m_font = std::move(font);
    setNeedsDisplay();
}

void SlideSwitch::setKnobColor(Color color)
{
    m_knobColor = std::move(color);
    setNeedsDisplay();
}

void SlideSwitch::setTitleColor(Color color)
{
    m_titleColor = std::move(color);
    setNeedsDisplay();
}

void SlideSwitch::setSelectedTitleColor(Color color)
{
    m_selectedTitleColor = std::move(color);
    setNeedsDisplay();
}

Rect SlideSwitch::knobRect() const
{
    Rect b = bounds();
    double half = b.width() / 2;
    return { b.x() + (m_selectedIndex == 0 ? 0 : half), b.y(), half, b.height() };
}

void SlideSwitch::endTracking(Point location)
{
    if (!bounds().contains(location))
        return;
    // A tap exactly on the centre line counts as the right half. A tap on the half already chosen
    // sends nothing.
    int index = location.x < bounds().midX() ? 0 : 1;
    if (index == m_selectedIndex)
        return;
    setSelectedIndex(index, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void SlideSwitch::drawRect(GraphicsContext& context, Rect)
{
    Rect b = bounds();
    Rect knob = knobRect();
    context.setFillColor(m_knobColor);
    // The knob is inset by one point so a sliver of background rings it, and its radius follows
    // the inset height.
    context.fillRoundedRect(knob.insetBy(1, 1), knob.height() / 2 - 1);
    double half = b.width() / 2;
    for (int i = 0; i < 2; ++i) {
        Rect r { b.x() + i * half, b.y(), half, b.height() };
        AttributedString text(m_titles[i], m_font, i == m_selectedIndex ? m_selectedTitleColor : m_titleColor);
        TextLayout layout(text, half, LineBreakMode::TruncateTail, 1, TextAlignment::Center);
        // Each half gets one centred, tail-truncated line whose height is capped at the half's
        // height and centred vertically. For example, a 17-point line in a 30-point switch starts
        // 6.5 points down.
        double h = std::min(layout.size().height, r.height());
        layout.draw(context, { r.x(), r.y() + (r.height() - h) / 2, r.width(), h });
    }
}

}
