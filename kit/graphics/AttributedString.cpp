/*
 * Keeps UTF-8 text with a base font and colour plus override runs measured in UTF-16 units.
 * Lookups scan the runs newest first, falling back to the base values. Appending another string
 * adds a run with its base font and colour over its span, then its own runs shifted by the current
 * length.
 */
#include "kit/graphics/AttributedString.h"

#include "kit/foundation/Text.h"

#include <algorithm>

namespace kit {

AttributedString::AttributedString(std::string text, Font font, Color color)
    : m_text(std::move(text))
    , m_font(std::move(font))
    , m_color(std::move(color))
{
}

size_t AttributedString::utf16Length(std::string_view text)
{
    return kit::utf16Length(text);
}

size_t AttributedString::byteOffsetOfUtf16(std::string_view text, size_t utf16Index)
{
    return std::min(utf8OffsetOfUtf16(text, utf16Index), text.size());
}

size_t AttributedString::length() const
{
    return utf16Length(m_text);
}

void AttributedString::addColor(Color color, TextRange range)
{
    m_runs.push_back(Run { range, std::move(color), std::nullopt });
}

void AttributedString::addFont(Font font, TextRange range)
{
    m_runs.push_back(Run { range, std::nullopt, std::move(font) });
}

void AttributedString::append(const AttributedString& other)
{
    // The offset is measured before concatenating, so appending "c" to "ab" shifts its runs by 2.
    size_t offset = length();
    size_t otherLength = other.length();
    m_text += other.m_text;
    if (otherLength == 0)
        return;
    // This base run is pushed before the other string's runs so that they override it.
    m_runs.push_back(Run { { offset, otherLength }, other.m_color, other.m_font });
    for (const Run& run : other.m_runs) {
        Run shifted = run;
        shifted.range.location += offset;
        m_runs.push_back(std::move(shifted));
    }
}

void AttributedString::append(std::string_view text)
{
    m_text += text;
}

Color AttributedString::colorAt(size_t utf16Index) const
{
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it) {
        // The test is written as a subtraction so that location plus length cannot overflow.
        if (it->color && utf16Index >= it->range.location && utf16Index - it->range.location < it->range.length)
            return *it->color;
    }
    return m_color;
}

Font AttributedString::fontAt(size_t utf16Index) const
{
    for (auto it = m_runs.rbegin(); it != m_runs.rend(); ++it) {
        if (it->font && utf16Index >= it->range.location && utf16Index - it->range.location < it->range.length)
            return *it->font;
    }
    return m_font;
}

}
