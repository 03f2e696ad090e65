#pragma once
// A text label, in place of the phone's label: plain or attributed text in a font, colour
// and alignment, on a limited number of lines, centred vertically in its bounds. A label keeps
// its laid-out text until something that shapes it changes (the text, the font, the colour,
// the alignment, the lines, the line break mode or its size), so that drawing it again, as
// every frame of a window does, costs no layout however long the text. A layout made
// beforehand (by whoever measured the text to size the label) can be handed over with the
// text, and is drawn instead of laying the text out again while it shows what the label's
// own would.

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/View.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class Label : public View {
public:
    [[nodiscard]] static std::shared_ptr<Label> create(Rect frame = {});

    [[nodiscard]] const std::string& text() const { return m_text; }
    // Setting the text drops an attributed text.
    void setText(std::string text);
    // The text with a layout of it made beforehand (see TextLayout::showsAsIfMadeWith): the
    // label draws from it for as long as its font, colour, alignment, lines, mode and
    // bounds would make the same layout, and lays the text out itself otherwise.
    // A text the label shows already is not copied again (a row drawn again for the same
    // message of megabytes).
    void setText(std::string_view text, std::shared_ptr<const TextLayout> layout);
    [[nodiscard]] const std::optional<AttributedString>& attributedText() const { return m_attributedText; }
    // Setting an attributed text also sets the plain text to its characters.
    void setAttributedText(std::optional<AttributedString> text);
    [[nodiscard]] const Font& font() const { return m_font; }
    void setFont(Font font);
    [[nodiscard]] const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    [[nodiscard]] const std::optional<Color>& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(std::optional<Color> color);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    [[nodiscard]] TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    // 1 by default; 0 means as many lines as the text needs.
    [[nodiscard]] int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    [[nodiscard]] LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);

    // The text's size within the width of the given size (unlimited when the label has one
    // line), rounded up to whole points.
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    // Where the text is drawn in the bounds: its laid-out size, centred vertically.
    [[nodiscard]] Rect textRectInBounds() const;
    void drawRect(GraphicsContext& context, Rect rect) override;
    // The bounds, and above and below them a first line higher than the label.
    [[nodiscard]] Rect drawingBounds() const override;

protected:
    friend class View;
    explicit Label(Rect frame);

private:
    // A layout made for a width and a height, kept until the text's look changes.
    struct KeptLayout {
        double width = 0, height = 0;
        std::shared_ptr<const TextLayout> layout;
    };

    [[nodiscard]] AttributedString displayText() const;
    [[nodiscard]] const Color& displayColor() const;
    // The mode a layout for that height is made with.
    [[nodiscard]] LineBreakMode modeForHeight(double height) const;
    [[nodiscard]] const TextLayout& layoutFor(double width, double height) const;
    // Drops the kept layouts and asks for a redraw.
    void lookChanged();

    std::string m_text;
    std::optional<AttributedString> m_attributedText;
    Font m_font = Font::systemFont(17);
    Color m_textColor = Color::black();
    std::optional<Color> m_highlightedTextColor;
    bool m_highlighted = false;
    TextAlignment m_textAlignment = TextAlignment::Left;
    int m_numberOfLines = 1;
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncateTail;
    // One for the bounds, which drawing uses, and one for measuring in another size.
    mutable KeptLayout m_keptLayouts[2];
    mutable std::size_t m_lastKept = 0;
};

}
