#include "Common/SocketManager/ChatWireMessage.h"

#include "Common/AudioManager.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <span>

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

std::int32_t int32Of(const json& message, const char* key)
{
    auto it = message.find(key);
    if (it == message.end())
        return 0;
    long long number = integerOf(*it);
    return number > INT32_MAX || number < INT32_MIN ? 0 : static_cast<std::int32_t>(number);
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

namespace {

// The free name under which a received file is kept, or none (with a log line) when its
// name parts fail the check. The folder follows the message's kind, so a picture named
// ".amr" would land among the pictures as a voice file; such a mismatch is refused.
std::optional<std::string> nameToKeep(
    const std::string& userid, const std::string& time, const std::string& ext, bool voice)
{
    auto name = ext == (voice ? ".amr" : ".png") ? ChatWireMessage::freeReceivedFileName(userid, time, ext, voice)
                                                 : std::nullopt;
    if (!name)
        kit::log("chat: a received file whose name parts are unusable is not kept");
    return name;
}

// Whether the bytes of a received picture decode as one. Only then is the picture kept:
// a message never points at a file that no screen can show. The picture directory holds
// no other kind of file, so that a peer cannot leave arbitrary bytes there under a
// picture's name. A JPEG is checked at the smallest size its decoder offers, which still
// reads its whole stream but spares most of the work of a full decode.
bool decodesAsPicture(std::string_view bytes)
{
    constexpr int kCheckCover = 1;
    std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (kit::Image::fromData(data, 1, kCheckCover))
        return true;
    kit::log("chat: a received picture that does not decode is not kept");
    return false;
}

// The width and height a picture's header gives, in pixels (a PNG's IHDR, a JPEG's frame
// header); none when no header is found. Only for bytes that decoded as a picture.
std::optional<std::pair<std::int32_t, std::int32_t>> pictureSizeOf(std::string_view bytes)
{
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    auto be16 = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    auto be32 = [&](std::size_t at) { return be16(at) << 16 | be16(at + 2); };
    auto fits = [](std::uint32_t value) { return value > 0 && value <= INT32_MAX; };
    std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    switch (kit::Image::sniff(data)) {
    case kit::ImageFormat::Png:
        if (bytes.size() >= 24 && fits(be32(16)) && fits(be32(20)))
            return std::pair { static_cast<std::int32_t>(be32(16)), static_cast<std::int32_t>(be32(20)) };
        return std::nullopt;
    case kit::ImageFormat::Jpeg:
        // Segments follow the start marker, each with its length, up to a frame header
        // (SOF0 to SOF15 but for DHT, JPG and DAC), which holds height then width.
        for (std::size_t at = 2; at + 4 <= bytes.size();) {
            if (byte(at) != 0xFF)
                return std::nullopt;
            std::uint32_t marker = byte(at + 1);
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                if (at + 9 > bytes.size() || !fits(be16(at + 5)) || !fits(be16(at + 7)))
                    return std::nullopt;
                return std::pair { static_cast<std::int32_t>(be16(at + 7)), static_cast<std::int32_t>(be16(at + 5)) };
            }
            at += 2 + be16(at + 2);
        }
        return std::nullopt;
    case kit::ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

}

// The picture is read into memory to be decoded, so a file longer than the bound of a
// picture downloaded into memory is refused unread.
bool ChatWireMessage::fileDecodesAsPicture(const std::filesystem::path& file)
{
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > kit::kHttpMaxDownloadBytes) {
        kit::log("chat: a received picture that cannot be read or is too large is not kept");
        return false;
    }
    auto bytes = kit::readFile(file);
    return bytes && decodesAsPicture(std::string_view(*bytes));
}

std::optional<std::string> ChatWireMessage::keepReceivedFile(
    const std::string& userid, const std::string& time, const std::string& ext, bool voice, std::string_view bytes)
{
    auto name = nameToKeep(userid, time, ext, voice);
    if (!name)
        return std::nullopt;
    if (voice)
        return AudioManager::saveReceivedAudio(bytes, *name);
    if (!decodesAsPicture(bytes))
        return std::nullopt;
    if (!kit::writeFileAtomically(imageDirectory() / *name, std::string(bytes)))
        return std::nullopt;
    return name;
}

std::optional<std::string> ChatWireMessage::keepReceivedFileFrom(const std::string& userid, const std::string& time,
    const std::string& ext, bool voice, const std::filesystem::path& file)
{
    auto name = nameToKeep(userid, time, ext, voice);
    std::error_code error;
    if (!name) {
        std::filesystem::remove(file, error);
        return std::nullopt;
    }
    if (voice)
        return AudioManager::saveReceivedAudioFile(file, *name);
    std::filesystem::rename(file, imageDirectory() / *name, error);
    if (error) {
        kit::log("chat: cannot move a received picture into place as ", *name, ": ", error.message());
        std::filesystem::remove(file, error);
        return std::nullopt;
    }
    return name;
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
    bool voice = type == "audio";
    if (voice) {
        item->type = 2;
        item->duration = int32Of(message, "duration");
    } else {
        item->type = 1;
        item->width = int32Of(message, "width");
        item->height = int32Of(message, "height");
    }
    auto buffer = textOf(message, "buffer");
    auto bytes = buffer ? kit::Digest::base64Decode(*buffer) : std::nullopt;
    if (bytes)
        item->path = keepReceivedFile(
            item->uid.value_or(""), item->time.value_or(""), textOf(message, "ext").value_or(""), voice, *bytes);
    if (!item->path) {
        // An empty bubble or a voice of no length is no message.
        kit::log("chat: a received ", voice ? "voice" : "picture", " whose file was refused is dropped");
        return nullptr;
    }
    if (!voice) {
        // The size the peer claims is no measure of what it sent.
        if (auto size = pictureSizeOf(*bytes)) {
            item->width = size->first;
            item->height = size->second;
        }
    }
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
