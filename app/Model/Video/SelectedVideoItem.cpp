/*
 * Gives a featured class its class name and a table of three members, then rebuilds its video list
 * from the raw dictionary as VideoItem models.
 */
#include "Model/Video/SelectedVideoItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view SelectedVideoItem::className() const
{
    return "SelectedVideoItem";
}

FieldTable SelectedVideoItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(SelectedVideoItem, class_id),
        ZUN_FIELD(SelectedVideoItem, class_name),
        ZUN_FIELD(SelectedVideoItem, list),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void SelectedVideoItem::completeFromDictionary(const nlohmann::json& dictionary)
{
    // Overwrites whatever the table stored in list with the models built from the raw list member.
    list = modelList<VideoItem>(memberOf(dictionary, "list"));
}

}
