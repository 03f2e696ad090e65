/*
 * Declares a comment: text members for ids, content, time, names, pictures and distance, plus a
 * cached content height that is kept outside the field table.
 */
#pragma once
// A comment on a video.

#include "Model/Base/BaseObject.h"
#include "Model/Base/KeptHeight.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class VideoCommentItem : public BaseObject {
public:
    std::optional<std::string> ID;
    std::optional<std::string> vid;
    std::optional<std::string> content;
    std::optional<std::string> ctime;
    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> userface;
    std::optional<std::string> touid;
    std::optional<std::string> tonickname;
    // Not prefixed in completion, unlike userface.
    std::optional<std::string> touserface;
    // Text here, whereas UserBody and NearbyUserItem hold distance as a float.
    std::optional<std::string> distance;

    // The height of the content within the width of a comment row.
    mutable std::optional<KeptHeight> measuredContent;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
