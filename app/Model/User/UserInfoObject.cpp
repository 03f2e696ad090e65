#include "Model/User/UserInfoObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view UserInfoObject::className() const
{
    return "UserInfoObject";
}

FieldTable UserInfoObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(UserInfoObject, message),
        ZUN_FIELD(UserInfoObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void UserInfoObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = nestedModel<UserBody>(memberOf(dictionary, "body"));
}

}
