/*
 * Names a history record and lists the fields that the shared mapping reads into it; this file
 * adds no step after that mapping.
 */
#include "Model/Record/HistoryObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view HistoryObject::className() const
{
    return "HistoryObject";
}

FieldTable HistoryObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(HistoryObject, title),
        ZUN_FIELD(HistoryObject, nickname),
        ZUN_FIELD(HistoryObject, gamename),
        ZUN_FIELD(HistoryObject, vid),
        ZUN_FIELD(HistoryObject, imgurl),
        ZUN_FIELD(HistoryObject, videourl),
        ZUN_FIELD(HistoryObject, videodura),
        ZUN_FIELD(HistoryObject, view_count),
        ZUN_FIELD(HistoryObject, good_count),
        ZUN_FIELD(HistoryObject, lastTime),
    };
    // Derived from kFields at compile time, and handed out with it in each FieldTable.
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

}
