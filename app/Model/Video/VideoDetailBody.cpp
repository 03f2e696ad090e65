/*
 * Gives a video's detail its class name and a compile-time table of twenty-two members, then
 * completes three addresses with the media base address and rebuilds the nested uploader from the
 * raw dictionary.
 */
#include "Model/Video/VideoDetailBody.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view VideoDetailBody::className() const
{
    return "VideoDetailBody";
}

FieldTable VideoDetailBody::ownFields() const
{
    // user is listed with the others, yet the completion step below replaces whatever the table
    // stored in it.
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(VideoDetailBody, vid),
        ZUN_FIELD(VideoDetailBody, title),
        ZUN_FIELD(VideoDetailBody, content),
        ZUN_FIELD(VideoDetailBody, length),
        ZUN_FIELD(VideoDetailBody, ctime),
        ZUN_FIELD(VideoDetailBody, good_count),
        ZUN_FIELD(VideoDetailBody, view_count),
        ZUN_FIELD(VideoDetailBody, toid),
        ZUN_FIELD(VideoDetailBody, cid),
        ZUN_FIELD(VideoDetailBody, cl_id),
        ZUN_FIELD(VideoDetailBody, short_url),
        ZUN_FIELD(VideoDetailBody, width),
        ZUN_FIELD(VideoDetailBody, height),
        ZUN_FIELD(VideoDetailBody, video),
        ZUN_FIELD(VideoDetailBody, image),
        ZUN_FIELD(VideoDetailBody, gid),
        ZUN_FIELD(VideoDetailBody, game),
        ZUN_FIELD(VideoDetailBody, game_star),
        ZUN_FIELD(VideoDetailBody, game_img),
        ZUN_FIELD(VideoDetailBody, player_nums),
        ZUN_FIELD(VideoDetailBody, is_collect),
        ZUN_FIELD(VideoDetailBody, user),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void VideoDetailBody::completeFromDictionary(const nlohmann::json& dictionary)
{
    const auto& base = mediaBaseURL();
    prefixAddress(image, base);
    prefixAddress(video, base);
    prefixAddress(game_img, base);
    // Built from the raw user member as a VideoAuthor, replacing the table's value; short_url is
    // not prefixed.
    user = nestedModel<VideoAuthor>(memberOf(dictionary, "user"));
}

}
