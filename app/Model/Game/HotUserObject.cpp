#include "Model/Game/HotUserObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view HotUserObject::className() const
{
    return "HotUserObject";
}

FieldTable HotUserObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(HotUserObject, message),
        ZUN_FIELD(HotUserObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void HotUserObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<HotUserItem>(memberOf(dictionary, "body"));
}

}
