#include "Model/Game/GameDetailObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view GameDetailObject::className() const
{
    return "GameDetailObject";
}

FieldTable GameDetailObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(GameDetailObject, message),
        ZUN_FIELD(GameDetailObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void GameDetailObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = nestedModelAlways<GameDetailBody>(memberOf(dictionary, "body"));
}

}
