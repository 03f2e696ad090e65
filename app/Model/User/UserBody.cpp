/*
 * Reads a user's profile through a compile-time table of thirty-five members, then fixes three of
 * them from the raw dictionary: the picture address, the sex label and the photo list.
 */
#include "Model/User/UserBody.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view UserBody::className() const
{
    return "UserBody";
}

FieldTable UserBody::ownFields() const
{
    // xg_token is the only entry made with ZUN_SECRET_FIELD; sex and photos are listed too, yet
    // the completion step below replaces both.
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(UserBody, uid),
        ZUN_FIELD(UserBody, zuno_no),
        ZUN_FIELD(UserBody, nickname),
        ZUN_FIELD(UserBody, username),
        ZUN_FIELD(UserBody, phone),
        ZUN_FIELD(UserBody, email),
        ZUN_FIELD(UserBody, sex),
        ZUN_FIELD(UserBody, image_id),
        ZUN_FIELD(UserBody, userface),
        ZUN_FIELD(UserBody, signature),
        ZUN_FIELD(UserBody, address),
        ZUN_FIELD(UserBody, job),
        ZUN_FIELD(UserBody, company),
        ZUN_FIELD(UserBody, qq),
        ZUN_FIELD(UserBody, birthday),
        ZUN_FIELD(UserBody, like),
        ZUN_FIELD(UserBody, remark),
        ZUN_FIELD(UserBody, photos),
        ZUN_FIELD(UserBody, last_login_time),
        ZUN_FIELD(UserBody, last_login_location),
        ZUN_FIELD(UserBody, create_time),
        ZUN_FIELD(UserBody, age),
        ZUN_FIELD(UserBody, star),
        ZUN_SECRET_FIELD(UserBody, xg_token),
        ZUN_FIELD(UserBody, platform),
        ZUN_FIELD(UserBody, follows_count),
        ZUN_FIELD(UserBody, fans_count),
        ZUN_FIELD(UserBody, video_count),
        ZUN_FIELD(UserBody, collect_count),
        ZUN_FIELD(UserBody, game_count),
        ZUN_FIELD(UserBody, dync_count),
        ZUN_FIELD(UserBody, bind_qq),
        ZUN_FIELD(UserBody, bind_sina),
        ZUN_FIELD(UserBody, rela),
        ZUN_FIELD(UserBody, distance),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

// Relies on the table having set userface before this runs; an unset userface is left alone by the
// test below.
void UserBody::completeFromDictionary(const nlohmann::json& dictionary)
{
    // A full address (one of a provider's pictures) is kept as it is.
    if (userface && !userface->starts_with("http"))
        prefixAddress(userface, mediaBaseURL());
    // memberOf returns a pointer that is null when the dictionary has no sex member, so it is
    // tested before integerValue reads it.
    const auto* sexValue = memberOf(dictionary, "sex");
    // Example: 1 gives the first label; 2, 0 or a missing member give the second, so sex is always
    // set after this, whatever the table stored.
    sex = sexValue && integerValue(*sexValue) == 1 ? "男" : "女";
    // Rebuilt from the raw photos member as a list of shared Photo models, replacing the table's
    // value.
    photos = modelList<Photo>(memberOf(dictionary, "photos"));
}

}
