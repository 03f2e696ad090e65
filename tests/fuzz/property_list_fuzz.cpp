// Property lists, XML or binary, as the bundle and saved lists are read: a bad list is
// refused with an error, never a crash inside the library.

#include "kit/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto value = kit::PropertyList::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value)
        (void)kit::PropertyList::toXML(*value);
    return 0;
}
