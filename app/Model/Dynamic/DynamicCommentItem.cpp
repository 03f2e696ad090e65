/*
 * The comment item of a dynamic: its texts can be set directly through the constructor, or filled
 * by BaseObject's mapping from a JSON map or a database row through the field table.
 */
#include "Model/Dynamic/DynamicCommentItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

// The arguments come in a different order from the members they set: the first goes to content and
// the fourth to uid. ID is not among them.
DynamicCommentItem::DynamicCommentItem(std::string contentValue, std::string nickName, std::string createDate,
    std::string uidValue, std::string touid, std::string tonickname)
    : uid(std::move(uidValue))
    , content(std::move(contentValue))
    , create_date(std::move(createDate))
    , nickname(std::move(nickName))
    , to_uid(std::move(touid))
    , to_nickname(std::move(tonickname))
{
}

std::string_view DynamicCommentItem::className() const
{
    return "DynamicCommentItem";
}

FieldTable DynamicCommentItem::ownFields() const
{
    // ID reads the key "id" by field()'s rule, and every other field reads the key equal to its
    // name.
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(DynamicCommentItem, ID),
        ZUN_FIELD(DynamicCommentItem, uid),
        ZUN_FIELD(DynamicCommentItem, content),
        ZUN_FIELD(DynamicCommentItem, create_date),
        ZUN_FIELD(DynamicCommentItem, nickname),
        ZUN_FIELD(DynamicCommentItem, to_uid),
        ZUN_FIELD(DynamicCommentItem, to_nickname),
    };
    // Sorting the positions by key gives content, create_date, id, nickname, to_nickname, to_uid,
    // uid, which is byKey = {2, 3, 0, 4, 6, 5, 1}.
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

}
