#include "Model/Game/HotGameObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view HotGameObject::className() const
{
    return "HotGameObject";
}

FieldTable HotGameObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(HotGameObject, message),
        ZUN_FIELD(HotGameObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void HotGameObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<GameItem>(memberOf(dictionary, "body"));
}

}
