/*
 * Maps one user of a ranking through its field table, then turns the head picture path into an
 * address with the media base.
 */
#include "Model/Game/HotUserItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view HotUserItem::className() const
{
    return "HotUserItem";
}

FieldTable HotUserItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(HotUserItem, uid),
        ZUN_FIELD(HotUserItem, userface),
        ZUN_FIELD(HotUserItem, nickname),
        ZUN_FIELD(HotUserItem, signature),
        ZUN_FIELD(HotUserItem, fans_count),
        ZUN_FIELD(HotUserItem, distance),
        ZUN_FIELD(HotUserItem, is_follow),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

// Only userface is completed; unlike MessageObject, it is passed to prefixAddress without first
// checking whether it already holds the base.
void HotUserItem::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(userface, base);
}

}
