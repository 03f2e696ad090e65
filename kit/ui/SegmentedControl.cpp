/*
 * Shows each title as a label filling an equal share of the width, and turns a touch that ends
 * inside the control over another segment into a new selection and a value-changed event. m_titles
 * and m_segments share their indices; every change of selection or tint recolours all labels.
 */
#include "kit/ui/SegmentedControl.h"

#include "kit/ui/Label.h"

#include <cmath>

namespace kit {

std::shared_ptr<SegmentedControl> SegmentedControl::create(std::vector<std::string> items, Rect frame)
{
    return View::make<SegmentedControl>(std::move(items), frame);
}

SegmentedControl::SegmentedControl(std::vector<std::string> items, Rect frame)
    : Control(frame)
    , m_titles(std::move(items))
{
}

void SegmentedControl::didCreate()
{
    Control::didCreate();
    for (const auto& title : m_titles) {
        auto segment = Label::create();
        segment->setText(title);
        segment->setFont(Font::systemFont(13));
        segment->setTextAlignment(TextAlignment::Center);
        segment->setBorderWidth(1);
        // Labels take no touches, so tracking goes to the control.
        segment->setUserInteractionEnabled(false);
        m_segments.push_back(segment);
        addSubview(segment);
    }
    updateSegmentLooks();
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const
{
    // An index out of range gives an empty title.
    if (index < 0 || index >= static_cast<int>(m_titles.size()))
        return {};
    return m_titles[static_cast<std::size_t>(index)];
}

void SegmentedControl::setTitle(const std::string& title, int forSegmentAtIndex)
{
    // An index out of range changes nothing.
    if (forSegmentAtIndex < 0 || forSegmentAtIndex >= static_cast<int>(m_titles.size()))
        return;
    m_titles[static_cast<std::size_t>(forSegmentAtIndex)] = title;
    m_segments[static_cast<std::size_t>(forSegmentAtIndex)]->setText(title);
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Any index outside the segments, kNoSegment included, leaves no segment selected.
    m_selectedIndex = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
    updateSegmentLooks();
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(const Color& color)
{
    m_tintColor = color;
    updateSegmentLooks();
    setNeedsDisplay();
}

int SegmentedControl::segmentIndexAtPoint(Point point) const
{
    int count = numberOfSegments();
    // No segments, no width or a point outside the bounds finds no segment.
    if (count == 0 || bounds().width() <= 0 || !bounds().contains(point))
        return kNoSegment;
    // Segments are equal slices: 300 points wide with 3 segments, x = 150 gives floor(150 × 3 /
    // 300) = 1.
    int index = static_cast<int>(std::floor(point.x * count / bounds().width()));
    return index >= 0 && index < count ? index : kNoSegment;
}

void SegmentedControl::layoutSubviews()
{
    Control::layoutSubviews();
    if (m_segments.empty())
        return;
    // With 3 segments in 300 points each label is 100 wide, at x = 0, 100 and 200.
    double width = bounds().width() / static_cast<double>(m_segments.size());
    for (std::size_t i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setFrame({ width * static_cast<double>(i), 0, width, bounds().height() });
}

void SegmentedControl::endTracking(Point location)
{
    if (!isTouchInside())
        return;
    int index = segmentIndexAtPoint(location);
    // Lifting over the selected segment sends no event.
    if (index == kNoSegment || index == m_selectedIndex)
        return;
    // The index is set first, so handlers of the event read the new selection.
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void SegmentedControl::updateSegmentLooks()
{
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        // The selected label is filled with the tint and titled in white; the others are clear
        // with tinted titles.
        bool selected = static_cast<int>(i) == m_selectedIndex;
        m_segments[i]->setBorderColor(m_tintColor);
        m_segments[i]->setBackgroundColor(selected ? m_tintColor : Color::clear());
        m_segments[i]->setTextColor(selected ? Color::whiteColor() : m_tintColor);
    }
}

}
