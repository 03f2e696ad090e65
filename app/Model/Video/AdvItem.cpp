/*
 * Gives a banner picture its class name and a compile-time table of eight members, and after
 * reading prefixes image with the media base address; link and login_link stay as read.
 */
#include "Model/Video/AdvItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view AdvItem::className() const
{
    return "AdvItem";
}

FieldTable AdvItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(AdvItem, ID),
        ZUN_FIELD(AdvItem, needlogin),
        ZUN_FIELD(AdvItem, login_link),
        ZUN_FIELD(AdvItem, type),
        ZUN_FIELD(AdvItem, name),
        ZUN_FIELD(AdvItem, attach_id),
        ZUN_FIELD(AdvItem, link),
        ZUN_FIELD(AdvItem, image),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void AdvItem::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(image, base);
}

}
