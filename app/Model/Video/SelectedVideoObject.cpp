#include "Model/Video/SelectedVideoObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view SelectedVideoObject::className() const
{
    return "SelectedVideoObject";
}

FieldTable SelectedVideoObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(SelectedVideoObject, message),
        ZUN_FIELD(SelectedVideoObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void SelectedVideoObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<SelectedVideoItem>(memberOf(dictionary, "body"));
    // A class without a list of videos has nothing to show, so it does not enter the body.
    if (body)
        std::erase_if(*body, [](const auto& item) { return !item->list; });
}

}
