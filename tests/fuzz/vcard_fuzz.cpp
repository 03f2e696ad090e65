// Contact files as another app exports them: any text reads as a list of people, each
// name and number within the text it came from, in time that grows with the text.

#include "kit/services/AddressBook.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& person : kit::AddressBook::parseVCards(text)) {
        // A decoded field is never longer than the text it was decoded from.
        for (const auto& field : { person.firstName, person.lastName })
            if (field && field->size() > size)
                std::abort();
        for (const auto& number : person.phoneNumbers)
            if (number.size() > size)
                std::abort();
    }
    return 0;
}
