#include "Model/User/NearbyUserObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view NearbyUserObject::className() const
{
    return "NearbyUserObject";
}

FieldTable NearbyUserObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(NearbyUserObject, message),
        ZUN_FIELD(NearbyUserObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void NearbyUserObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<NearbyUserItem>(memberOf(dictionary, "body"));
}

}
