/*
 * Fields of one user in a ranking, or among a game's players, read by the field table in
 * HotUserItem.cpp; after that, userface holds a full address.
 */
#pragma once
// A user in a ranking, or among the players of a video's game.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class HotUserItem : public BaseObject {
public:
    std::optional<std::string> uid;
    std::optional<std::string> userface;
    std::optional<std::string> nickname;
    std::optional<std::string> signature;
    std::uint32_t fans_count = 0;
    std::optional<std::string> distance;
    std::uint32_t is_follow = 0;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
