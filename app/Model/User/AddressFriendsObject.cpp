#include "Model/User/AddressFriendsObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view AddressFriendsObject::className() const
{
    return "AddressFriendsObject";
}

FieldTable AddressFriendsObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(AddressFriendsObject, message),
        ZUN_FIELD(AddressFriendsObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void AddressFriendsObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<AddressFriendsItem>(memberOf(dictionary, "body"));
}

}
