#pragma once
// Text layout on Pango, as the phone's string measuring and drawing: one line or wrapped
// within a width, a limit on the number of lines, the line break modes (word wrap, character
// wrap, clipping, truncation with an ellipsis) and alignment. Sizes are in points and are the
// same on every machine with the same font packages (hinting is off, metrics are not hinted).

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kit {

class GraphicsContext;

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class TextLayout {
public:
    // maxWidth <= 0 lays the text out on as many lines as its newlines make, without wrapping.
    // numberOfLines 0 means no limit; with a limit, the last line is cut as the mode says.
    // maxHeight > 0 keeps only the whole lines that fit that height (a truncating mode puts
    // its ellipsis on the last of them). Without a width or a height, the text is shown and
    // measured no wider or taller than the largest view (kMaxShownExtent). Only what can be
    // shown is laid out, so the time taken does not grow with the text's length.
    TextLayout(const AttributedString& text, double maxWidth, LineBreakMode mode = LineBreakMode::WordWrap,
        int numberOfLines = 0, TextAlignment alignment = TextAlignment::Left, double maxHeight = 0);
    TextLayout(std::string_view text, const Font& font, double maxWidth, LineBreakMode mode = LineBreakMode::WordWrap,
        int numberOfLines = 0, TextAlignment alignment = TextAlignment::Left, double maxHeight = 0);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    // The laid-out size in points (not rounded).
    [[nodiscard]] Size size() const;
    [[nodiscard]] int lineCount() const;
    // How many characters all layouts so far have handed to Pango, the work that measuring
    // and drawing text take.
    [[nodiscard]] static std::uint64_t charactersLaidOut();
    // How many characters of the laid-out text no font has a glyph for (drawn as boxes).
    [[nodiscard]] int unknownGlyphCount() const;
    // Draws with the layout's top-left at the rect's origin, aligned within the rect's width
    // and clipped to the rect. Colours come from the text.
    void draw(GraphicsContext& context, const Rect& rect) const;

    // Whether a layout of the same plain text made with these arguments would show exactly
    // what this one shows, so that this one can be drawn in its place: the same font,
    // colour, mode, lines and alignment, and a width and height that break and cut the lines
    // where this one's did. That holds for the width and height it was made for, and for a
    // smaller box that still holds all of its lines (a bubble measured within a width and a
    // height and then sized to the text). False for a text with runs of its own colours or
    // fonts.
    [[nodiscard]] bool showsAsIfMadeWith(const Font& font, const Color& color, double maxWidth, LineBreakMode mode,
        int numberOfLines, TextAlignment alignment, double maxHeight) const;

    // Where an insertion point before the byte offset of the text stands when the layout is
    // drawn into the rect: a rect of no width, as high as its line.
    [[nodiscard]] Rect caretRect(std::size_t offset, const Rect& rect) const;
    // The byte offset of the insertion point nearest a point, with the layout drawn into the
    // rect: between grapheme clusters, on the line at the point's height.
    [[nodiscard]] std::size_t offsetAtPoint(Point point, const Rect& rect) const;

    // sizeWithFont: one line, width and height rounded up to whole points.
    [[nodiscard]] static Size sizeWithFont(std::string_view text, const Font& font);
    // sizeWithFont:constrainedToSize:lineBreakMode: wrapped within the width, cut to the whole
    // lines that fit the height; rounded up to whole points.
    [[nodiscard]] static Size sizeWithFont(
        std::string_view text, const Font& font, Size constrainedSize, LineBreakMode mode = LineBreakMode::WordWrap);
    // boundingRectWithSize: wrapped within the width (lines from the top, fractional values).
    [[nodiscard]] static Rect boundingRect(std::string_view text, const Font& font, Size size);
    [[nodiscard]] static Rect boundingRect(const AttributedString& text, Size size);
    // boundingRect of each text, the same rects one after another would give, measured on
    // several threads at once (the calling thread among them).
    [[nodiscard]] static std::vector<Rect> boundingRects(
        const std::vector<std::string_view>& texts, const Font& font, Size size);
    // A layout of each text in black, as the constructor makes it, made on several threads
    // at once (the calling thread among them), so that a view can measure many texts and
    // then draw the ones it shows without laying them out again. The texts are read only
    // while this runs.
    [[nodiscard]] static std::vector<std::shared_ptr<const TextLayout>> layOutTogether(
        const std::vector<std::string_view>& texts, const Font& font, double maxWidth, LineBreakMode mode,
        int numberOfLines, TextAlignment alignment, double maxHeight);
    // How many threads measure a batch of texts besides the calling one: one fewer than the
    // cores the calling thread may run on now (its affinity, not the machine's count), at
    // most 4.
    [[nodiscard]] static std::size_t measuringThreadCount();

private:
    struct Impl;
    void layOut(std::string_view text, const Font& font, const Color& color,
        const std::vector<AttributedString::Run>& runs, double maxWidth, LineBreakMode mode, int numberOfLines,
        TextAlignment alignment, double maxHeight);
    [[nodiscard]] double alignmentOffset(double width) const;
    std::unique_ptr<Impl> m_impl;
};

}
