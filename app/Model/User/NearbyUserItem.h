/*
 * Declares a nearby player: text identity members, a float distance, an unsigned fans_num and an
 * optional list of strings under games.
 */
#pragma once
// A player near the signed-in user.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class NearbyUserItem : public BaseObject {
public:
    float distance = 0;
    std::optional<std::string> uid;
    std::optional<std::string> nickname;
    std::optional<std::string> userface;
    std::optional<std::string> signature;
    std::uint32_t fans_num = 0;
    // Optional, so a missing games member and an empty list are two different states.
    std::optional<std::vector<std::string>> games;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
