/*
 * Declares a banner entry: text members for its id, names, links and image, plus the integer
 * needlogin; only image is completed into a full address.
 */
#pragma once
// One picture of the advertisement banner on the games home.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class AdvItem : public BaseObject {
public:
    std::optional<std::string> ID;
    // Read as a number rather than text; starts at 0 until the table sets it.
    std::int32_t needlogin = 0;
    std::optional<std::string> login_link;
    std::optional<std::string> type;
    std::optional<std::string> name;
    std::optional<std::string> attach_id;
    std::optional<std::string> link;
    std::optional<std::string> image;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
