#include "Common/SocketManager/ChatWireMessage.h"

#include "Common/AudioManager.h"
#include "Common/SocketManager/ReceivedFile.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace zun {

namespace {

using json = nlohmann::json;

// An integer field: a number (a fraction cut off) or a text starting with digits; 0 else.
long long integerOf(const json& value)
{
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        return number > -9.2e18 && number < 9.2e18 ? static_cast<long long>(number) : 0;
    }
    if (value.is_string()) {
        // As a text's integer value reads: leading white space and a plus sign are skipped.
        const auto& text = value.get_ref<const std::string&>();
        std::size_t start = text.find_first_not_of(" \t\n");
        if (start == std::string::npos)
            return 0;
        if (text[start] == '+')
            ++start;
        long long number = 0;
        std::from_chars(text.data() + start, text.data() + text.size(), number);
        return number;
    }
    return 0;
}

bool fileExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// White space and line breaks, also the wide and no-break spaces, off both ends.
std::string trimmed(std::string text)
{
    static const std::string_view kSpaces[] = { "\xE3\x80\x80", "\xC2\xA0", " ", "\t", "\n", "\r", "\v", "\f" };
    bool changed = true;
    while (changed && !text.empty()) {
        changed = false;
        for (auto space : kSpaces) {
            if (text.starts_with(space)) {
                text.erase(0, space.size());
                changed = true;
            }
            if (text.ends_with(space)) {
                text.erase(text.size() - space.size());
                changed = true;
            }
        }
    }
    return text;
}

}

std::optional<std::string> ChatWireMessage::textOf(const json& message, const char* key)
{
    auto it = message.find(key);
    if (it == message.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return it->dump();
    return std::nullopt;
}

std::string ChatWireMessage::eventName(const json& message)
{
    return message.is_object() && message.contains("buffer") ? "file" : "privateMsg";
}

long long ChatWireMessage::acknowledgementValue(const json& args)
{
    if (!args.is_array() || args.empty())
        return 0;
    const json& first = args[0];
    if (first.is_string()) {
        const auto& text = first.get_ref<const std::string&>();
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return 0;
    }
    return integerOf(first);
}

std::optional<std::string> ChatWireMessage::receivedFileName(
    const std::string& userid, const std::string& time, const std::string& ext)
{
    if (!AudioManager::isValidReceivedFileName(userid, time, ext))
        return std::nullopt;
    return userid + "_" + time + ext;
}

std::optional<std::string> ChatWireMessage::freeReceivedFileName(
    const std::string& userid, const std::string& time, const std::string& ext, bool voice)
{
    if (!receivedFileName(userid, time, ext))
        return std::nullopt;
    const auto pictures = voice ? std::filesystem::path {} : imageDirectory();
    auto taken = [&](const std::string& stem) {
        if (!voice)
            return fileExists(pictures / (stem + ext));
        return fileExists(AudioManager::getAudioPathWithName(stem + ".wav"))
            || fileExists(AudioManager::getAudioPathWithName(stem + ext));
    };
    std::string stem = userid + "_" + time;
    for (int n = 2; taken(stem); ++n)
        stem = userid + "_" + time + "_" + std::to_string(n);
    return stem + ext;
}

std::string ChatWireMessage::sentPictureName(const std::string& userid, const std::string& time)
{
    return userid + "_" + time + ".png";
}

std::string ChatWireMessage::sentVoiceName(const std::string& userid, const std::string& time)
{
    return userid + "_" + time + ".wav";
}

std::filesystem::path ChatWireMessage::imageDirectory()
{
    return kit::makeOwnerOnlyDirectory(kit::Directories::documents() / "image");
}

std::shared_ptr<MessageItem> ChatWireMessage::readReceived(const json& message)
{
    if (!message.is_object())
        return nullptr;
    // The sender becomes a conversation and the time orders it: a message whose sender id
    // or time is not what the server gives (decimal digits) is nobody's and is dropped,
    // whatever its kind, so that no row of junk or of a sender named like a path is kept.
    auto uid = textOf(message, "fromid");
    auto time = textOf(message, "time");
    if (!AudioManager::isValidReceivedNamePart(uid.value_or(""))
        || !AudioManager::isValidReceivedNamePart(time.value_or(""))) {
        kit::log("chat: a received message without a usable sender id or time is dropped");
        return nullptr;
    }
    auto item = std::make_shared<MessageItem>();
    item->uid = std::move(uid);
    item->time = std::move(time);
    item->messagefrom = 0;
    item->isRead = 1;
    item->status = 0;
    if (!message.contains("buffer")) {
        item->type = 0;
        item->message = trimmed(textOf(message, "message").value_or(""));
        return item;
    }
    auto type = textOf(message, "type").value_or("");
    if (type != "image" && type != "audio") {
        kit::log("chat: a received file message of an unknown kind is dropped");
        return nullptr;
    }
    item->type = type == "audio" ? 2 : 1;
    item->ext = textOf(message, "ext");
    // The rule of every received file, live or offline: the file is still to be kept, off
    // the main thread, and measured then, since what the peer claims beside it is no
    // measure of what it sent; or the message is stored failed when its file cannot be.
    if (!ReceivedFile::admit(*item))
        return nullptr;
    return item;
}

bool ChatWireMessage::takeFileState(MessageItem& shown, const MessageItem& ended)
{
    if (&shown == &ended)
        return true;
    if (shown.messagefrom != 0 || shown.status != 1 || shown.type != ended.type
        || kit::leadingInteger(shown.time.value_or("")) != kit::leadingInteger(ended.time.value_or("")))
        return false;
    shown.path = ended.path;
    shown.status = ended.status;
    shown.width = ended.width;
    shown.height = ended.height;
    shown.duration = ended.duration;
    return true;
}

std::shared_ptr<MessageObject> ChatWireMessage::senderOf(const json& message)
{
    if (!message.is_object())
        return std::make_shared<MessageObject>();
    return std::make_shared<MessageObject>(
        textOf(message, "fromid").value_or(""), textOf(message, "from").value_or(""), "");
}

}
