/*
 * Fields of one game in a list, mapped in GameItem.cpp; image holds an address once mapping is
 * done, and the other fields come from the field table alone.
 */
#pragma once
// A game in a list of games.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class GameItem : public BaseObject {
public:
    std::optional<std::string> title;
    std::optional<std::string> gid;
    std::int32_t is_play = 0;
    std::optional<std::string> image;
    std::int32_t player_nums = 0;
    std::optional<std::string> game_star;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
