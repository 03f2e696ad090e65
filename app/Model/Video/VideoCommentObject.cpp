#include "Model/Video/VideoCommentObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view VideoCommentObject::className() const
{
    return "VideoCommentObject";
}

FieldTable VideoCommentObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(BaseObject, code),
        ZUN_FIELD(VideoCommentObject, message),
        ZUN_FIELD(VideoCommentObject, body),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void VideoCommentObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    body = modelList<VideoCommentItem>(memberOf(dictionary, "body"));
}

}
