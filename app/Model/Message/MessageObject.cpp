/*
 * Maps a chat partner, from an answer or from a stored row, and completes its head picture and its
 * offline messages.
 */
#include "Model/Message/MessageObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

// The texts are moved in as given; no base is put before userface here.
MessageObject::MessageObject(std::string uidValue, std::string nickName, std::string userfaceValue)
    : uid(std::move(uidValue))
    , nickname(std::move(nickName))
    , userface(std::move(userfaceValue))
{
}

std::string_view MessageObject::className() const
{
    return "MessageObject";
}

FieldTable MessageObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(MessageObject, uid),
        ZUN_FIELD(MessageObject, nickname),
        ZUN_FIELD(MessageObject, userface),
        ZUN_FIELD(MessageObject, unReadMsgCount),
        ZUN_FIELD(MessageObject, time),
        ZUN_FIELD(MessageObject, msg),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void MessageObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    // A head picture stored in full is not prefixed a second time when its row is read back.
    const auto& base = mediaBaseURL();
    // An empty userface stays empty, and one that already contains the base anywhere is kept, so a
    // stored row read back does not get the base twice.
    if (userface && !userface->empty() && userface->find(base) == std::string::npos)
        prefixAddress(userface, base);
    // msg is replaced each time from the dictionary's own "msg"; for a login answer,
    // LoginAnswerReader later moves in the messages it mapped while reading.
    msg = modelList<MessageItem>(memberOf(dictionary, "msg"));
}

}
