/*
 * Gives a video comment its class name and a compile-time table of eleven members, then prefixes
 * userface with the media base address, working on members already read.
 */
#include "Model/Video/VideoCommentItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view VideoCommentItem::className() const
{
    return "VideoCommentItem";
}

FieldTable VideoCommentItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(VideoCommentItem, ID),
        ZUN_FIELD(VideoCommentItem, vid),
        ZUN_FIELD(VideoCommentItem, content),
        ZUN_FIELD(VideoCommentItem, ctime),
        ZUN_FIELD(VideoCommentItem, uid),
        ZUN_FIELD(VideoCommentItem, nickname),
        ZUN_FIELD(VideoCommentItem, userface),
        ZUN_FIELD(VideoCommentItem, touid),
        ZUN_FIELD(VideoCommentItem, tonickname),
        ZUN_FIELD(VideoCommentItem, touserface),
        ZUN_FIELD(VideoCommentItem, distance),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

// Only userface is prefixed; touserface is left exactly as read, so code showing both pictures
// must not assume they have the same form.
void VideoCommentItem::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(userface, base);
}

}
