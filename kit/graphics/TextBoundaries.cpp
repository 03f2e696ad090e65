/*
 * Finds the byte offsets where a caret may stand and answers caret moves from them. boundaries()
 * builds the sorted list, 0 and the size included: from Pango's break rules for valid UTF-8, or by
 * stepping characters for empty or malformed text. Each public function rebuilds that list on
 * every call and binary-searches it.
 */
#include "kit/graphics/TextBoundaries.h"

#include "kit/graphics/FontRegistry.h"

#include <pango/pango.h>

#include <algorithm>
#include <vector>

namespace kit {

namespace {

// The byte offsets of the boundaries, in order, 0 and the size included.
std::vector<std::size_t> boundaries(std::string_view text)
{
    std::vector<std::size_t> offsets;
    // Empty text also takes this branch: the loop never runs and the list is just {0}.
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        // Malformed text is stepped through by characters, each byte that starts none on
        // its own: no sequence is split, and nothing is skipped that is shown.
        for (std::size_t i = 0; i < text.size();) {
            offsets.push_back(i);
            const char* at = text.data() + i;
            gssize left = static_cast<gssize>(text.size() - i);
            gunichar c = g_utf8_get_char_validated(at, left);
            // GLib returns -1 for an invalid sequence and -2 for one cut off at the end; either
            // way only one byte is stepped.
            i += c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)
                ? 1
                : static_cast<std::size_t>(g_utf8_next_char(at) - at);
        }
        offsets.push_back(text.size());
        return offsets;
    }
    glong characters = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    // Pango fills one attribute per character plus one for the position after the last.
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(characters) + 1);
    {
        std::lock_guard lock(FontRegistry::shared().mutex());
        pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
            static_cast<int>(attrs.size()));
    }
    std::size_t byte = 0;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        // 0 and the size are kept even when Pango marks no cursor position there.
        if (attrs[i].is_cursor_position || i == 0 || i + 1 == attrs.size())
            offsets.push_back(byte);
        if (byte < text.size())
            byte = static_cast<std::size_t>(g_utf8_next_char(text.data() + byte) - text.data());
    }
    return offsets;
}

}

std::size_t caretOffsetAtOrBefore(std::string_view text, std::size_t offset)
{
    auto all = boundaries(text);
    // The last boundary at or before the offset; with {0,1,2} and offset 1 this gives 1.
    auto it = std::upper_bound(all.begin(), all.end(), std::min(offset, text.size()));
    return *(it - 1);
}

std::size_t previousCaretOffset(std::string_view text, std::size_t offset)
{
    auto all = boundaries(text);
    auto it = std::lower_bound(all.begin(), all.end(), std::min(offset, text.size()));
    // The first boundary at or past the offset, stepped back once; with {0,1,2} and offset 1 this
    // gives 0.
    return it == all.begin() ? 0 : *(it - 1);
}

std::size_t nextCaretOffset(std::string_view text, std::size_t offset)
{
    auto all = boundaries(text);
    // The offset is not clamped: one at or past the size finds no boundary and yields the size.
    auto it = std::upper_bound(all.begin(), all.end(), offset);
    return it == all.end() ? text.size() : *it;
}

}
