#pragma once
// Where an insertion point may stand in a text: between grapheme clusters (a letter with its
// accents, an emoji with its modifiers and joiners, a Chinese character), never inside one
// and never inside a UTF-8 sequence. Offsets are byte offsets of the text.

#include <cstddef>
#include <string_view>

namespace kit {

// The boundary before the one at or before the offset; 0 at the start.
[[nodiscard]] std::size_t previousCaretOffset(std::string_view text, std::size_t offset);
// The boundary after the offset; the text's size at its end.
[[nodiscard]] std::size_t nextCaretOffset(std::string_view text, std::size_t offset);
// The boundary at the offset, or the nearest one before it.
[[nodiscard]] std::size_t caretOffsetAtOrBefore(std::string_view text, std::size_t offset);

}
