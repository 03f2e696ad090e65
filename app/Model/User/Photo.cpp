/*
 * Builds photo-wall pictures either from an answer entry, whose img_url is prefixed in the
 * completion step, or from an uploaded picture's id and path, which the constructor prefixes at
 * once.
 */
#include "Model/User/Photo.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

Photo::Photo(std::string img_id, std::optional<std::string> imgUrl)
    : ID(std::move(img_id))
    , img_url(std::move(imgUrl))
{
    // Must name the member: the parameter imgUrl was moved from in the initializer list, and the
    // call runs even when no path was given.
    prefixAddress(this->img_url, mediaBaseURL());
}

std::string_view Photo::className() const
{
    return "Photo";
}

FieldTable Photo::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(Photo, create_time),
        ZUN_FIELD(Photo, ID),
        ZUN_FIELD(Photo, img_url),
        ZUN_FIELD(Photo, is_userface),
        ZUN_FIELD(Photo, uid),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void Photo::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(img_url, base);
}

}
