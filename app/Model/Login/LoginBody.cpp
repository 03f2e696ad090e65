#include "Model/Login/LoginBody.h"

#include "Model/Base/FieldTable.h"
#include "Model/Login/UserId.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view LoginBody::className() const
{
    return "LoginBody";
}

FieldTable LoginBody::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(LoginBody, uid),
        ZUN_FIELD(LoginBody, nickname),
        ZUN_FIELD(LoginBody, username),
        ZUN_SECRET_FIELD(LoginBody, password),
        ZUN_FIELD(LoginBody, sex),
        ZUN_FIELD(LoginBody, signature),
        ZUN_FIELD(LoginBody, image_id),
        ZUN_FIELD(LoginBody, status),
        ZUN_FIELD(LoginBody, userface),
        ZUN_FIELD(LoginBody, phone),
        ZUN_FIELD(LoginBody, email),
        ZUN_FIELD(LoginBody, qq),
        ZUN_FIELD(LoginBody, message),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void LoginBody::completeFromDictionary(const nlohmann::json& dictionary)
{
    message = modelList<MessageObject>(memberOf(dictionary, "message"));
    // The id becomes the signed-in user's, so it takes the user id rule rather than the
    // text rule of the other fields: a body whose id breaks it names nobody.
    const nlohmann::json* given = memberOf(dictionary, "uid");
    auto id = given ? userIdOf(*given) : std::nullopt;
    uid = id ? std::optional<std::string>(id->text) : std::nullopt;
}

}
