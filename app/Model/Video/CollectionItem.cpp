/*
 * Gives a collected video its class name and a compile-time table of thirteen members, then
 * completes two addresses, url and video_img, with one media base address.
 */
#include "Model/Video/CollectionItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view CollectionItem::className() const
{
    return "CollectionItem";
}

FieldTable CollectionItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(CollectionItem, uid),
        ZUN_FIELD(CollectionItem, nickname),
        ZUN_FIELD(CollectionItem, vid),
        ZUN_FIELD(CollectionItem, toid),
        ZUN_FIELD(CollectionItem, image_id),
        ZUN_FIELD(CollectionItem, title),
        ZUN_FIELD(CollectionItem, game),
        ZUN_FIELD(CollectionItem, url),
        ZUN_FIELD(CollectionItem, video_img),
        ZUN_FIELD(CollectionItem, flower),
        ZUN_FIELD(CollectionItem, pop),
        ZUN_FIELD(CollectionItem, ctime),
        ZUN_FIELD(CollectionItem, length),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void CollectionItem::completeFromDictionary(const nlohmann::json&)
{
    // Fetched once for both calls below; image_id is not prefixed.
    const auto& base = mediaBaseURL();
    prefixAddress(url, base);
    // Example: with both url and video_img read, both pass through prefixAddress; if one was
    // absent, its call still runs on the empty optional.
    prefixAddress(video_img, base);
}

}
