#pragma once
// The answer of the video comment list request.

#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoCommentItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class VideoCommentObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::optional<std::vector<std::shared_ptr<VideoCommentItem>>> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
