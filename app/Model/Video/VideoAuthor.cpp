/*
 * Gives a video's uploader its class name and a compile-time table of six members, and after
 * reading prefixes userface with the media base address; the other members keep their read values.
 */
#include "Model/Video/VideoAuthor.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view VideoAuthor::className() const
{
    return "VideoAuthor";
}

FieldTable VideoAuthor::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(VideoAuthor, uid),
        ZUN_FIELD(VideoAuthor, nickname),
        ZUN_FIELD(VideoAuthor, userface),
        ZUN_FIELD(VideoAuthor, fans_count),
        ZUN_FIELD(VideoAuthor, signature),
        ZUN_FIELD(VideoAuthor, rela),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void VideoAuthor::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(userface, base);
}

}
