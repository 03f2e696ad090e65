#pragma once
// The answer of the video detail request.

#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoDetailBody.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class VideoDetailObject : public BaseObject {
public:
    std::optional<std::string> message;
    std::shared_ptr<VideoDetailBody> body;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
