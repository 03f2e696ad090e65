/*
 * Declares a profile: text members for identity and contact details, unsigned 32-bit counters, a
 * list of shared Photo objects and a float distance; after the field table fills them, completion
 * rewrites userface, sex and photos.
 */
#pragma once
// A user's profile: the signed-in user's own or another user's.

#include "Model/Base/BaseObject.h"
#include "Model/User/Photo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class UserBody : public BaseObject {
public:
    std::optional<std::string> uid;
    std::optional<std::string> zuno_no;
    std::optional<std::string> nickname;
    std::optional<std::string> username;
    std::optional<std::string> phone;
    std::optional<std::string> email;
    // After completion holds one of two fixed labels chosen from the dictionary's numeric sex, not
    // the value the table read.
    std::optional<std::string> sex;
    std::optional<std::string> image_id;
    std::optional<std::string> userface;
    std::optional<std::string> signature;
    std::optional<std::string> address;
    std::optional<std::string> job;
    std::optional<std::string> company;
    std::optional<std::string> qq;
    std::optional<std::string> birthday;
    std::optional<std::string> like;
    std::optional<std::string> remark;
    // Its final value comes from the completion step, built from the raw photos member as separate
    // Photo models behind shared pointers.
    std::optional<std::vector<std::shared_ptr<Photo>>> photos;
    std::optional<std::string> last_login_time;
    std::optional<std::string> last_login_location;
    std::optional<std::string> create_time;
    std::optional<std::string> age;
    std::optional<std::string> star;
    // Entered in the field table through ZUN_SECRET_FIELD, unlike every other member.
    std::optional<std::string> xg_token;
    std::optional<std::string> platform;
    // Unsigned counters; FriendsItem keeps its fans_count as text instead.
    std::uint32_t follows_count = 0;
    std::uint32_t fans_count = 0;
    std::uint32_t video_count = 0;
    std::uint32_t collect_count = 0;
    std::uint32_t game_count = 0;
    std::uint32_t dync_count = 0;
    std::optional<std::string> bind_qq;
    std::optional<std::string> bind_sina;
    std::uint32_t rela = 0;
    // A float here, while VideoCommentItem keeps distance as text.
    float distance = 0;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
