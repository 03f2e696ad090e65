/*
 * Describes a feed entry to the shared mapping: its class name, a table of its answer fields, and
 * a last step that turns its picture and video paths into addresses and maps its comment thread
 * into comment models.
 */
#include "Model/Dynamic/DynamicItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view DynamicItem::className() const
{
    return "DynamicItem";
}

FieldTable DynamicItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(DynamicItem, ID),
        ZUN_FIELD(DynamicItem, uid),
        ZUN_FIELD(DynamicItem, d_type),
        ZUN_FIELD(DynamicItem, vid),
        ZUN_FIELD(DynamicItem, toid),
        ZUN_FIELD(DynamicItem, content),
        ZUN_FIELD(DynamicItem, create_time),
        ZUN_FIELD(DynamicItem, nickname),
        ZUN_FIELD(DynamicItem, userface),
        ZUN_FIELD(DynamicItem, title),
        ZUN_FIELD(DynamicItem, image_id),
        ZUN_FIELD(DynamicItem, game),
        ZUN_FIELD(DynamicItem, url),
        ZUN_FIELD(DynamicItem, length),
        ZUN_FIELD(DynamicItem, video_img),
        ZUN_FIELD(DynamicItem, flower),
        ZUN_FIELD(DynamicItem, pop),
        ZUN_FIELD(DynamicItem, comment),
    };
    // Derived from kFields at compile time and held for the process, so no table is built per
    // object.
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void DynamicItem::completeFromDictionary(const nlohmann::json& dictionary)
{
    // The three address fields share one base, fetched once and passed with each of them to
    // prefixAddress.
    const auto& base = mediaBaseURL();
    prefixAddress(userface, base);
    prefixAddress(video_img, base);
    prefixAddress(url, base);
    // Replaces whatever comment held with models made by modelList from the answer's own "comment"
    // member.
    comment = modelList<DynamicCommentItem>(memberOf(dictionary, "comment"));
}

}
