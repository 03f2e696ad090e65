#pragma once
// The strip of text tabs used inside screens: a segmented control that keeps its base for
// the selected index and the value-changed action but draws every segment itself, with
// titles in one font and two colours, a picture behind the selected segment, thin
// separators and, when given, a width for each segment. A touch selects a segment as soon
// as it lands, and setting the index in code runs the action too, exactly as a tap does.

#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/ui/SegmentedControl.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Image;
}

namespace zun {

class TabSegmentControl : public kit::SegmentedControl {
public:
    [[nodiscard]] static std::shared_ptr<TabSegmentControl> create(std::vector<std::string> items = {});

    [[nodiscard]] const std::vector<std::string>& items() const { return m_items; }
    [[nodiscard]] const kit::Font& font() const { return m_font; }
    void setFont(const kit::Font& font);
    [[nodiscard]] const kit::Color& selectedItemColor() const { return m_selectedItemColor; }
    void setSelectedItemColor(const kit::Color& color);
    [[nodiscard]] const kit::Color& unselectedItemColor() const { return m_unselectedItemColor; }
    void setUnselectedItemColor(const kit::Color& color);
    [[nodiscard]] const std::shared_ptr<kit::Image>& imgSelected() const { return m_imgSelected; }
    void setImgSelected(std::shared_ptr<kit::Image> image);
    [[nodiscard]] const std::optional<kit::Color>& colorSeparator() const { return m_colorSeparator; }
    void setColorSeparator(std::optional<kit::Color> color);
    // The width in points of each segment; none gives equal widths. Used from the next drawing.
    [[nodiscard]] const std::optional<std::vector<double>>& segmentItem_widthList() const
    {
        return m_segmentItemWidthList;
    }
    void setSegmentItem_widthList(std::optional<std::vector<double>> widths);

    [[nodiscard]] int numberOfSegments() const override { return static_cast<int>(m_items.size()); }
    // Selects the segment, then runs the value-changed actions, then redraws.
    void setSelectedSegmentIndex(int index) override;
    // The segment whose drawn span holds the point's x; kNoSegment when none does.
    [[nodiscard]] int segmentIndexAtPoint(kit::Point point) const override;

    void layoutSubviews() override;
    void drawRect(kit::GraphicsContext& context, kit::Rect rect) override;
    void touchesBegan(const kit::TouchSet& touches, const kit::Event* event) override;

protected:
    friend class kit::View;
    explicit TabSegmentControl(std::vector<std::string> items);

private:
    // The drawn width of segment i in a control of the given width.
    [[nodiscard]] double segmentWidth(std::size_t index, double controlWidth) const;

    std::vector<std::string> m_items;
    kit::Font m_font = kit::Font::boldSystemFont(18);
    kit::Color m_selectedItemColor = kit::Color::whiteColor();
    kit::Color m_unselectedItemColor = kit::Color::white(0.5);
    std::shared_ptr<kit::Image> m_imgSelected;
    std::optional<kit::Color> m_colorSeparator;
    std::optional<std::vector<double>> m_segmentItemWidthList;
};

}
