/*
 * Gives a nearby player its class name and a compile-time table of seven members, and after
 * reading prefixes userface with the media base address.
 */
#include "Model/User/NearbyUserItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view NearbyUserItem::className() const
{
    return "NearbyUserItem";
}

FieldTable NearbyUserItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(NearbyUserItem, distance),
        ZUN_FIELD(NearbyUserItem, uid),
        ZUN_FIELD(NearbyUserItem, nickname),
        ZUN_FIELD(NearbyUserItem, userface),
        ZUN_FIELD(NearbyUserItem, signature),
        ZUN_FIELD(NearbyUserItem, fans_num),
        ZUN_FIELD(NearbyUserItem, games),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

// Ignores the dictionary and touches only userface; games and distance keep their read values.
void NearbyUserItem::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(userface, base);
}

}
