#include "Model/Video/CollectionObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view CollectionObject::className() const
{
    return "CollectionObject";
}

FieldTable CollectionObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(CollectionObject, message),
        ZUN_FIELD(CollectionObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void CollectionObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<CollectionItem>(memberOf(dictionary, "body"));
}

}
