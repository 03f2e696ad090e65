/*
 * Maps one game of a game list through its field table, then turns its picture path into an
 * address.
 */
#include "Model/Game/GameItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view GameItem::className() const
{
    return "GameItem";
}

FieldTable GameItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(GameItem, title),
        ZUN_FIELD(GameItem, gid),
        ZUN_FIELD(GameItem, is_play),
        ZUN_FIELD(GameItem, image),
        ZUN_FIELD(GameItem, player_nums),
        ZUN_FIELD(GameItem, game_star),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

// Only image is completed, with the media base; the dictionary is not read again here.
void GameItem::completeFromDictionary(const nlohmann::json&)
{
    const auto& base = mediaBaseURL();
    prefixAddress(image, base);
}

}
