#include "Model/Login/LoginObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view LoginObject::className() const
{
    return "LoginObject";
}

FieldTable LoginObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(LoginObject, message),
        ZUN_FIELD(LoginObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void LoginObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = nestedModelAlways<LoginBody>(memberOf(dictionary, "body"));
}

}
