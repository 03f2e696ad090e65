/*
 * Gives a listed user its class name and a compile-time table of ten members, then turns userface
 * into a full address with the media base address, working only on members already set.
 */
#include "Model/User/FriendsItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view FriendsItem::className() const
{
    return "FriendsItem";
}

FieldTable FriendsItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(FriendsItem, uid),
        ZUN_FIELD(FriendsItem, nickname),
        ZUN_FIELD(FriendsItem, username),
        ZUN_FIELD(FriendsItem, rela),
        ZUN_FIELD(FriendsItem, image_id),
        ZUN_FIELD(FriendsItem, userface),
        ZUN_FIELD(FriendsItem, sex),
        ZUN_FIELD(FriendsItem, signature),
        ZUN_FIELD(FriendsItem, qq),
        ZUN_FIELD(FriendsItem, fans_count),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

// The dictionary is ignored; userface is the only member changed, while image_id and the rest keep
// their read values.
void FriendsItem::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(userface, base);
}

}
