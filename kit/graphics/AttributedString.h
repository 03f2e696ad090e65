#pragma once
// Attributed text as the phone's attributed string: UTF-8 text with a base font and colour,
// and ranges that override the colour or the font. Ranges count UTF-16 code units, as the
// app computes them (an emoji outside the basic plane counts 2).

#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A location and length in UTF-16 code units.
struct TextRange {
    size_t location = 0, length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

class AttributedString {
public:
    struct Run {
        TextRange range;
        std::optional<Color> color;
        std::optional<Font> font;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, Font font = Font::systemFont(17), Color color = Color::black());

    [[nodiscard]] const std::string& string() const { return m_text; }
    // Length in UTF-16 code units.
    [[nodiscard]] size_t length() const;
    [[nodiscard]] const Font& font() const { return m_font; }
    [[nodiscard]] const Color& color() const { return m_color; }
    void setFont(Font font) { m_font = std::move(font); }
    void setColor(Color color) { m_color = std::move(color); }

    // Later ranges win over earlier ones where they overlap; ranges past the end are cut.
    void addColor(Color color, TextRange range);
    void addFont(Font font, TextRange range);
    // Appends text with its own runs, keeping their offsets relative to the appended text.
    void append(const AttributedString& other);
    void append(std::string_view text);

    [[nodiscard]] const std::vector<Run>& runs() const { return m_runs; }
    // The colour and font in effect at a UTF-16 index.
    [[nodiscard]] Color colorAt(size_t utf16Index) const;
    [[nodiscard]] Font fontAt(size_t utf16Index) const;

    // Converts a UTF-16 index into a byte offset in string() (clamped to the end; an index
    // inside a surrogate pair maps to the start of that character).
    [[nodiscard]] static size_t byteOffsetOfUtf16(std::string_view text, size_t utf16Index);
    [[nodiscard]] static size_t utf16Length(std::string_view text);

private:
    std::string m_text;
    Font m_font = Font::systemFont(17);
    Color m_color = Color::black();
    std::vector<Run> m_runs;
};

}
