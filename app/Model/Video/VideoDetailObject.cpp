#include "Model/Video/VideoDetailObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view VideoDetailObject::className() const
{
    return "VideoDetailObject";
}

FieldTable VideoDetailObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(VideoDetailObject, message),
        ZUN_FIELD(VideoDetailObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void VideoDetailObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = nestedModel<VideoDetailBody>(memberOf(dictionary, "body"));
}

}
