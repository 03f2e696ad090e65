#include "Model/User/FriendsObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view FriendsObject::className() const
{
    return "FriendsObject";
}

FieldTable FriendsObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(FriendsObject, message),
        ZUN_FIELD(FriendsObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void FriendsObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<FriendsItem>(memberOf(dictionary, "body"));
}

}
