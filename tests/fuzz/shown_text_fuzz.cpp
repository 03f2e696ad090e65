// The part of a text a label shows: for any text and any limits the cut text is UTF-8,
// every offset of the whole maps into it, and the pieces split it in order; a text that is
// not UTF-8 where it is read keeps nothing.

#include "kit/foundation/Text.h"
#include "kit/graphics/ShownText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <glib.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // The limits from the first four bytes, the text (made UTF-8, as every shown text is)
    // from the rest.
    kit::ShownTextLimits limits;
    limits.lineWidth = 1 + data[0] * 4;
    limits.lines = 1 + data[1] % 64;
    limits.wraps = (data[2] & 1) != 0;
    limits.keepsEnd = (data[2] & 2) != 0;
    limits.smallestFontSize = 1 + data[3] % 48;
    const std::string_view raw(reinterpret_cast<const char*>(data) + 4, size - 4);
    // Read as it comes, only what is read needs to be UTF-8 (without NUL, as Pango takes it):
    // what is kept is, or nothing is.
    auto isUtf8 = [](std::string_view text) {
        return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != 0;
    };
    kit::ShownText asItCame(raw, limits);
    if (asItCame.valid() ? !isUtf8(asItCame.text()) : !asItCame.text().empty())
        std::abort();
    if (!asItCame.valid() && isUtf8(raw))
        std::abort();
    // Made UTF-8 as a layout makes it.
    gchar* madeValid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
    std::string text = madeValid;
    g_free(madeValid);
    kit::ShownText shown(text, limits);
    if (!shown.valid())
        std::abort();
    const std::string& cut = shown.text();
    if (!kit::isValidUtf8(cut))
        std::abort();
    for (std::size_t offset = 0; offset <= text.size(); offset += 1 + text.size() / 64)
        if (shown.map(offset) > cut.size())
            std::abort();
    std::size_t before = 0;
    for (std::size_t boundary : shown.itemBoundaries()) {
        if (boundary < before || boundary > cut.size())
            std::abort();
        before = boundary;
    }
    return 0;
}
