#include "View/CustomView/TabSegmentControl.h"

#include "Category/ImageTools.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Touch.h"

#include <cmath>

namespace zun {

namespace {

constexpr double kSeparatorHeight = 30;

}

std::shared_ptr<TabSegmentControl> TabSegmentControl::create(std::vector<std::string> items)
{
    return kit::View::make<TabSegmentControl>(std::move(items));
}

TabSegmentControl::TabSegmentControl(std::vector<std::string> items)
    : kit::SegmentedControl(items, {})
    , m_items(std::move(items))
{
    setMultipleTouchEnabled(false);
}

void TabSegmentControl::setFont(const kit::Font& font)
{
    if (font == m_font)
        return;
    m_font = font;
    setNeedsDisplay();
}

void TabSegmentControl::setSelectedItemColor(const kit::Color& color)
{
    if (color == m_selectedItemColor)
        return;
    m_selectedItemColor = color;
    setNeedsDisplay();
}

void TabSegmentControl::setUnselectedItemColor(const kit::Color& color)
{
    if (color == m_unselectedItemColor)
        return;
    m_unselectedItemColor = color;
    setNeedsDisplay();
}

void TabSegmentControl::setImgSelected(std::shared_ptr<kit::Image> image)
{
    if (image == m_imgSelected)
        return;
    m_imgSelected = std::move(image);
    setNeedsDisplay();
}

void TabSegmentControl::setColorSeparator(std::optional<kit::Color> color)
{
    if (color == m_colorSeparator)
        return;
    m_colorSeparator = std::move(color);
    setNeedsDisplay();
}

void TabSegmentControl::setSegmentItem_widthList(std::optional<std::vector<double>> widths)
{
    m_segmentItemWidthList = std::move(widths);
}

void TabSegmentControl::setSelectedSegmentIndex(int index)
{
    auto keep = self();
    kit::SegmentedControl::setSelectedSegmentIndex(index);
    sendActionsForControlEvents(kit::ControlEvent::ValueChanged);
    setNeedsDisplay();
}

double TabSegmentControl::segmentWidth(std::size_t index, double controlWidth) const
{
    // A list shorter than the items leaves the rest at the equal width rather than reading
    // past its end.
    if (m_segmentItemWidthList && index < m_segmentItemWidthList->size())
        return (*m_segmentItemWidthList)[index];
    return std::round(controlWidth / static_cast<double>(m_items.size()));
}

int TabSegmentControl::segmentIndexAtPoint(kit::Point point) const
{
    const std::size_t count = m_items.size();
    if (count == 0)
        return kNoSegment;
    const double width = bounds().width();
    if (m_segmentItemWidthList) {
        // Exactly the drawn spans, so a tap selects the segment drawn under it.
        double start = 0;
        for (std::size_t i = 0; i < count; ++i) {
            double w = segmentWidth(i, width);
            if (point.x >= start && point.x < start + w)
                return static_cast<int>(i);
            start += w;
        }
        return kNoSegment;
    }
    if (width <= 0)
        return kNoSegment;
    double index = std::floor(point.x * static_cast<double>(count) / width);
    return index >= 0 && index < static_cast<double>(count) ? static_cast<int>(index) : kNoSegment;
}

void TabSegmentControl::layoutSubviews()
{
    kit::SegmentedControl::layoutSubviews();
    // Only this control's own drawing shows: the base's segment views go, the last first, so
    // that a strip of many games loses them in one step each.
    auto subviews = this->subviews();
    for (auto view = subviews.rbegin(); view != subviews.rend(); ++view)
        (*view)->removeFromSuperview();
}

void TabSegmentControl::drawRect(kit::GraphicsContext& context, kit::Rect rect)
{
    const double width = rect.width();
    const double height = rect.height();
    context.saveGState();
    context.clipToRect({ rect.x() + 0.5, rect.y(), width - 1, height });

    std::shared_ptr<kit::Image> separator;
    if (m_colorSeparator)
        separator = ImageTools::imageLineWithColor(*m_colorSeparator);

    // A strip of many games is far wider than the screen: only the segments near what drawing
    // can reach are laid out and drawn. A title may overflow its segment (below), so those
    // within the reach's width on either side are drawn too.
    const kit::Rect reach = context.clipBoundingBox();
    const double nearFrom = reach.x() - reach.width();
    const double nearTo = reach.maxX() + reach.width();
    double x = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        double w = segmentWidth(i, width);
        if (x + w < nearFrom || x > nearTo) {
            x += w;
            continue;
        }
        bool selected = static_cast<int>(i) == selectedSegmentIndex();
        if (selected && m_imgSelected)
            context.drawImage(*m_imgSelected, { x, 0, w, height });

        const std::string& title = m_items[i];
        kit::Size size = kit::TextLayout::sizeWithFont(title, m_font);
        // A title wider than its segment stays centred on it and overflows to both sides.
        context.drawText(title, { x + (w - size.width) / 2, (height - size.height) / 2, size.width, size.height },
            m_font, selected ? m_selectedItemColor : m_unselectedItemColor);

        if (i >= 1 && separator)
            context.drawImage(*separator, { x - 0.5, (height - kSeparatorHeight) / 2, 1, kSeparatorHeight });
        x += w;
    }
    context.restoreGState();
}

void TabSegmentControl::touchesBegan(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)event;
    // The segment changes as the finger lands, not when it lifts.
    if (touches.empty())
        return;
    int index = segmentIndexAtPoint(touches.front()->locationInView(this));
    if (index == kNoSegment)
        return;
    setSelectedSegmentIndex(index);
    setNeedsDisplay();
}

}
