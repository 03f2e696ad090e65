// A server's JSON answer as the client reads it: the bounded parse, then the number
// readers every model field goes through, over every value of the answer.

#include "kit/foundation/JsonDepth.h"
#include "kit/foundation/JsonNumber.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void readAll(const nlohmann::json& value)
{
    (void)kit::jsonInteger(value);
    (void)kit::jsonInt32(value);
    (void)kit::jsonUInt32(value);
    (void)kit::jsonDouble(value);
    (void)kit::jsonStrictInteger(value);
    if (value.is_structured())
        for (const auto& item : value)
            readAll(item);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto value = kit::parseBoundedJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value.is_discarded())
        return 0;
    readAll(value);
    // What the client stores or sends again must print without throwing, whatever texts it holds.
    (void)value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
