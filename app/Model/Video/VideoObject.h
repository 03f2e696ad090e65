#pragma once
// The answer of the video list requests (hot, liked, search, own and class lists).

#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class VideoObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::optional<std::vector<std::shared_ptr<VideoItem>>> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
