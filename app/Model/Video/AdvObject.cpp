#include "Model/Video/AdvObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view AdvObject::className() const
{
    return "AdvObject";
}

FieldTable AdvObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(AdvObject, message),
        ZUN_FIELD(AdvObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void AdvObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<AdvItem>(memberOf(dictionary, "body"));
}

}
