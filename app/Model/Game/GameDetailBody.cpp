/*
 * Maps the game page's answer. The field table reads the plain fields. A last step then rebuilds
 * the screenshot list from the answer's own "image_list", putting the media base before each path
 * and keeping their order.
 */
#include "Model/Game/GameDetailBody.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view GameDetailBody::className() const
{
    return "GameDetailBody";
}

FieldTable GameDetailBody::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(GameDetailBody, ID),
        ZUN_FIELD(GameDetailBody, pid),
        ZUN_FIELD(GameDetailBody, title),
        ZUN_FIELD(GameDetailBody, pinyin),
        ZUN_FIELD(GameDetailBody, pkgname),
        ZUN_FIELD(GameDetailBody, downloadcount),
        ZUN_FIELD(GameDetailBody, filesize),
        ZUN_FIELD(GameDetailBody, version),
        ZUN_FIELD(GameDetailBody, type),
        ZUN_FIELD(GameDetailBody, is_public),
        ZUN_FIELD(GameDetailBody, sort),
        ZUN_FIELD(GameDetailBody, about),
        ZUN_FIELD(GameDetailBody, author),
        ZUN_FIELD(GameDetailBody, image),
        ZUN_FIELD(GameDetailBody, image_list),
        ZUN_FIELD(GameDetailBody, lasttime),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void GameDetailBody::completeFromDictionary(const nlohmann::json& dictionary)
{
    // The screenshots arrive as paths; the page needs full addresses, in the same order.
    image_list.reset();
    // Having been reset above, image_list stays unset when the key is missing or is not a list; an
    // empty list gives an empty vector, not an unset field.
    if (const auto* list = memberOf(dictionary, "image_list"); list && list->is_array()) {
        const auto& base = mediaBaseURL();
        std::vector<std::string> addresses;
        addresses.reserve(list->size());
        for (const auto& element : *list)
            addresses.push_back(base + textValue(element).value_or(element.dump()));
        image_list = std::move(addresses);
    }
}

}
