#pragma once
// The part of a text that a layout can show (included only by kit/graphics sources). Pango
// spends time on a paragraph that grows with its length times its number of lines, so a text
// of many thousand characters held the main thread for seconds although a label shows a few
// lines of it. Each paragraph is cut to the grapheme clusters that its visible lines can hold
// at most, and only the paragraphs that can start a visible line are kept; what is left out
// can never be drawn, so a measure of the cut text equals a measure of the whole.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// No view is wider or taller than this many points: the kit draws views into Cairo image
// surfaces, which have at most 32767 pixels a side, and the device draws at scale 2. A
// layout without a width or a height limit shows this much of its text at most.
constexpr double kMaxShownExtent = 16384;

struct ShownTextLimits {
    // Points one line may fill, and how many lines are shown (both finite and positive).
    double lineWidth = 0;
    int lines = 1;
    // Whether a paragraph wraps onto several lines or stays on one line.
    bool wraps = true;
    // Whether the end of each paragraph is shown too (an ellipsis at the head or the middle).
    bool keepsEnd = false;
    // The smallest font size in the text, in points.
    double smallestFontSize = 17;
    // The width of the narrowest character the lines are counted for, in font sizes.
    double narrowestAdvance = 0.2;
};

class ShownText {
public:
    // Only the part of the text that is read needs to be UTF-8: a text of megabytes is not
    // checked whole to show its first lines. When a part read is not, valid() is false and
    // nothing is kept.
    ShownText(std::string_view text, const ShownTextLimits& limits);

    [[nodiscard]] bool valid() const { return m_valid; }

    [[nodiscard]] const std::string& text() const { return m_text; }
    // Where a byte offset of the whole text falls in the shown text (a left-out offset falls
    // where the next kept piece begins).
    [[nodiscard]] size_t map(size_t offset) const;
    // Byte offsets in text() that split a long paragraph into pieces that Pango shapes
    // separately. Pango measures what is left of a paragraph item again for every line it
    // breaks, which grows with the square of the item's length; pieces of a bounded length,
    // split where a line may break, keep that linear. Empty for ordinary texts.
    [[nodiscard]] const std::vector<size_t>& itemBoundaries() const { return m_itemBoundaries; }

    // Where in text() the first part of the whole text that was left out would have been;
    // npos when the whole text is kept.
    [[nodiscard]] size_t firstCut() const { return m_firstCut; }

    // The most grapheme clusters one line of the given width can hold (of characters at
    // least that many font sizes wide).
    [[nodiscard]] static size_t clustersPerLine(
        double lineWidth, double smallestFontSize, double narrowestAdvance = 0.2);

private:
    struct Piece {
        size_t from = 0, to = 0;
    };
    void keep(std::string_view whole, size_t from, size_t to);
    void findItemBoundaries();

    std::string m_text;
    std::vector<Piece> m_pieces;
    std::vector<size_t> m_itemBoundaries;
    size_t m_firstCut = std::string::npos;
    bool m_valid = true;
};

}
