#include "Model/Dynamic/DynamicObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view DynamicObject::className() const
{
    return "DynamicObject";
}

FieldTable DynamicObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(DynamicObject, message),
        ZUN_FIELD(DynamicObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void DynamicObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    const auto* value = memberOf(dictionary, "body");
    // A single dynamic arrives as one object rather than a list of one.
    if (value && value->is_object())
        body = std::vector { BaseObject::withDictionary<DynamicItem>(*value) };
    else
        body = modelList<DynamicItem>(value);
}

}
