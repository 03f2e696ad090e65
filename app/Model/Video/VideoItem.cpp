/*
 * Gives a listed video its class name and a compile-time table of eighteen members, and after
 * reading completes five addresses, video, url, video_img, image and userface, with one media base
 * address.
 */
#include "Model/Video/VideoItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view VideoItem::className() const
{
    return "VideoItem";
}

FieldTable VideoItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(VideoItem, vid),
        ZUN_FIELD(VideoItem, title),
        ZUN_FIELD(VideoItem, uid),
        ZUN_FIELD(VideoItem, toid),
        ZUN_FIELD(VideoItem, length),
        ZUN_FIELD(VideoItem, ctime),
        ZUN_FIELD(VideoItem, short_url),
        ZUN_FIELD(VideoItem, width),
        ZUN_FIELD(VideoItem, height),
        ZUN_FIELD(VideoItem, view_count),
        ZUN_FIELD(VideoItem, good_count),
        ZUN_FIELD(VideoItem, video),
        ZUN_FIELD(VideoItem, url),
        ZUN_FIELD(VideoItem, video_img),
        ZUN_FIELD(VideoItem, image),
        ZUN_FIELD(VideoItem, game),
        ZUN_FIELD(VideoItem, userface),
        ZUN_FIELD(VideoItem, nickname),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

// Ignores the dictionary; each of the five calls runs whether or not its member was read, while
// short_url stays as read.
void VideoItem::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(video, base);
    prefixAddress(userface, base);
    prefixAddress(image, base);
    prefixAddress(video_img, base);
    prefixAddress(url, base);
}

}
