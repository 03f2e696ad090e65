// A server's JSON answer read into every model class, and the same values as the text
// columns of a database row, the two ways models are filled from outside data.

#include "Model/Base/BaseObject.h"
#include "Model/Base/ModelRegistry.h"
#include "kit/foundation/JsonDepth.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto value = kit::parseBoundedJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value.is_discarded())
        return 0;
    zun::DatabaseRow row;
    if (value.is_object())
        for (const auto& [key, item] : value.items())
            row[key] = item.is_string() ? item.get<std::string>()
                                        : item.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (auto name : zun::ModelRegistry::classNames()) {
        if (auto object = zun::BaseObject::objectWithClassName(name, value))
            (void)object->description();
        if (auto object = zun::ModelRegistry::makeObject(name)) {
            object->initWithDictionary(row);
            (void)object->description();
        }
    }
    return 0;
}
