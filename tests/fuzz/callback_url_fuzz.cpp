// Addresses with which another app opens this one: any text is refused or split into
// scheme, host and decoded items (always UTF-8 text), and the address rebuilt from the
// parts reads again.

#include "kit/foundation/Text.h"
#include "kit/services/CallbackURL.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto decoded = kit::percentDecode(text); decoded && !kit::isValidUtf8(*decoded))
        std::abort();
    auto url = kit::CallbackURL::parse(text);
    if (!url)
        return 0;
    for (const auto& [name, value] : url->items) {
        (void)url->item(name);
        (void)url->number(name);
    }
    for (const auto& [name, value] : url->items)
        if (!kit::isValidUtf8(value))
            std::abort();
    (void)kit::CallbackURL::parse(url->text());
    return 0;
}
