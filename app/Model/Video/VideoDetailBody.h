/*
 * Declares the detail of one video: text ids, title, content and addresses, signed 32-bit counts
 * and sizes, and a shared VideoAuthor as user.
 */
#pragma once
// One video with its game and its author, as the video page shows it.

#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoAuthor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class VideoDetailBody : public BaseObject {
public:
    std::optional<std::string> vid;
    std::optional<std::string> title;
    std::optional<std::string> content;
    // Text here, whereas VideoItem and CollectionItem keep length as a double, so the two forms
    // need converting before they are compared.
    std::optional<std::string> length;
    std::optional<std::string> ctime;
    std::int32_t good_count = 0;
    std::int32_t view_count = 0;
    std::optional<std::string> toid;
    std::optional<std::string> cid;
    std::optional<std::string> cl_id;
    std::optional<std::string> short_url;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<std::string> video;
    std::optional<std::string> image;
    std::optional<std::string> gid;
    std::optional<std::string> game;
    std::optional<std::string> game_star;
    std::optional<std::string> game_img;
    std::int32_t player_nums = 0;
    std::int32_t is_collect = 0;
    // A plain shared pointer rather than an optional, so the absent state is a null pointer.
    std::shared_ptr<VideoAuthor> user;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
