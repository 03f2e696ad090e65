#pragma once
// One picture of a user's photo wall.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class Photo : public BaseObject {
public:
    Photo() = default;
    // A photo just uploaded: the path, when given, becomes a full address.
    Photo(std::string img_id, std::optional<std::string> img_url);

    std::optional<std::string> create_time;
    std::optional<std::string> ID;
    std::optional<std::string> img_url;
    std::int32_t is_userface = 0;
    std::optional<std::string> uid;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
