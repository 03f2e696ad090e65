#include "Model/Video/VideoObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view VideoObject::className() const
{
    return "VideoObject";
}

FieldTable VideoObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(VideoObject, message),
        ZUN_FIELD(VideoObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void VideoObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<VideoItem>(memberOf(dictionary, "body"));
}

}
