#pragma once
// A segmented control, in place of the phone's: a row of titled segments of equal width,
// one of them selected (or none), and ValueChanged when a tap selects another segment.
// Setting the index in code sends nothing, as on the phone. The segments are subviews of
// the control, one bordered label each, laid out on every layout pass.
//
// Subclasses are made with View::make and may draw the control themselves.

#include "kit/graphics/Color.h"
#include "kit/ui/Control.h"

#include <string>
#include <vector>

namespace kit {

class Label;

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    [[nodiscard]] static std::shared_ptr<SegmentedControl> create(std::vector<std::string> items = {}, Rect frame = {});

    [[nodiscard]] virtual int numberOfSegments() const { return static_cast<int>(m_titles.size()); }
    // The title of a segment; empty outside the segments.
    [[nodiscard]] std::string titleForSegmentAtIndex(int index) const;
    void setTitle(const std::string& title, int forSegmentAtIndex);

    // The selected segment, kNoSegment when none is.
    [[nodiscard]] int selectedSegmentIndex() const { return m_selectedIndex; }
    // Selects a segment (kNoSegment or an index outside the segments selects none); sends
    // no event.
    virtual void setSelectedSegmentIndex(int index);

    // The colour of the borders, the selected segment and the other titles.
    [[nodiscard]] const Color& tintColor() const { return m_tintColor; }
    void setTintColor(const Color& color);

    // The segment under a point in the control's coordinates; kNoSegment outside them.
    [[nodiscard]] virtual int segmentIndexAtPoint(Point point) const;

    void layoutSubviews() override;

protected:
    friend class View;
    SegmentedControl(std::vector<std::string> items, Rect frame);
    void didCreate() override;

    // A tap that ends inside selects the segment under it.
    void endTracking(Point location) override;

private:
    void updateSegmentLooks();

    std::vector<std::string> m_titles;
    std::vector<std::shared_ptr<Label>> m_segments;
    int m_selectedIndex = kNoSegment;
    Color m_tintColor = Color::rgb(0, 122 / 255.0, 1);
};

}
