/*
 * Gives an address-book match its class name and a compile-time table of all six members; the
 * class declares no completion step, so userface stays exactly as read, without the media base
 * address that the other user types add.
 */
#include "Model/User/AddressFriendsItem.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

std::string_view AddressFriendsItem::className() const
{
    return "AddressFriendsItem";
}

FieldTable AddressFriendsItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(AddressFriendsItem, phone),
        ZUN_FIELD(AddressFriendsItem, is_register),
        ZUN_FIELD(AddressFriendsItem, uid),
        ZUN_FIELD(AddressFriendsItem, nickname),
        ZUN_FIELD(AddressFriendsItem, userface),
        ZUN_FIELD(AddressFriendsItem, rela),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

}
