#pragma once
// One entry of the dynamics feed: something a user did with a video.

#include "Model/Base/BaseObject.h"
#include "Model/Base/KeptHeight.h"
#include "Model/Dynamic/DynamicCommentItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class DynamicItem : public BaseObject {
public:
    std::optional<std::string> ID;
    std::optional<std::string> uid;
    std::optional<std::string> d_type;
    std::optional<std::string> vid;
    std::uint32_t toid = 0;
    std::optional<std::string> content;
    std::optional<std::string> create_time;
    std::optional<std::string> nickname;
    std::optional<std::string> userface;
    std::optional<std::string> title;
    std::optional<std::string> image_id;
    std::optional<std::string> game;
    std::optional<std::string> url;
    double length = 0;
    std::optional<std::string> video_img;
    std::int32_t flower = 0;
    std::int32_t pop = 0;
    std::optional<std::vector<std::shared_ptr<DynamicCommentItem>>> comment;

    // The height of the row text (made of d_type, content and title) within the width of
    // the feed. The comment thread is not in it: its lines are kept with their comments,
    // so that a comment added or taken away counts at the next row height.
    mutable std::optional<KeptHeight> measuredText;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
