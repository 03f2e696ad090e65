#include "Model/Message/MessageItem.h"

#include "Model/Base/FieldTable.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The message server names the kind of a message by a word; the model keeps its number.
void assignMessageType(BaseObject& object, const nlohmann::json& value)
{
    static const nlohmann::json kText = "0", kImage = "1", kAudio = "2";
    const nlohmann::json* number = &value;
    bool known = value.is_number() || value.is_null();
    if (value.is_string()) {
        const auto& word = value.get_ref<const std::string&>();
        if (word == "text")
            number = &kText;
        else if (word == "image")
            number = &kImage;
        else if (word == "audio")
            number = &kAudio;
        // A number written as text names a kind as a number does; an empty text (also what a
        // null reads as) names none, as a missing "type" does.
        known = number != &value || std::ranges::all_of(word, [](unsigned char c) { return std::isdigit(c); });
    }
    auto& item = static_cast<MessageItem&>(object);
    item.type = integerValue(*number);
    item.unknownKind = !known;
}

}

std::string_view MessageItem::className() const
{
    return "MessageItem";
}

FieldTable MessageItem::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(MessageItem, uid),
        ZUN_FIELD(MessageItem, message),
        ZUN_FIELD(MessageItem, path),
        fieldWithRule<&MessageItem::type>("type", &assignMessageType),
        ZUN_FIELD(MessageItem, time),
        ZUN_FIELD(MessageItem, messagefrom),
        ZUN_FIELD(MessageItem, status),
        ZUN_FIELD(MessageItem, duration),
        ZUN_FIELD(MessageItem, width),
        ZUN_FIELD(MessageItem, height),
        ZUN_FIELD(MessageItem, url),
        ZUN_FIELD(MessageItem, ext),
        ZUN_FIELD(MessageItem, isRead),
    };
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

void MessageItem::completeFromDictionary(const nlohmann::json&)
{
    // Offline messages carry paths; a stored or already full address is kept as it is.
    if (!url || url->empty())
        return;
    const auto& base = chatMediaBaseURL();
    if (url->find(base) == std::string::npos)
        prefixAddress(url, base);
}

}
