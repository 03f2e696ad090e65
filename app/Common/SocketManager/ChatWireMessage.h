#pragma once
// The chat message that travels in the "privateMsg" and "file" events, in both directions:
// one JSON object ("fromid", "from", "to", "toid", "time", and "message" for text or
// "buffer", "type", "ext", "width", "height", "duration", "size" for files). This class
// holds the rules around it: which event carries it, how an acknowledgement reads, how a
// received one becomes a stored message with its file, and the names of the chat files.

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zun {

class MessageItem;
class MessageObject;

class ChatWireMessage {
public:
    // "file" when the message has a "buffer" entry, else "privateMsg".
    [[nodiscard]] static std::string eventName(const nlohmann::json& message);
    // A text field of a message; whole numbers are taken as their decimal text, anything
    // else reads as missing.
    [[nodiscard]] static std::optional<std::string> textOf(const nlohmann::json& message, const char* key);
    // The first value of an acknowledgement's arguments as an integer: a JSON number or a
    // text of digits; missing, null or anything else reads 0. Only 1 means accepted.
    [[nodiscard]] static long long acknowledgementValue(const nlohmann::json& args);

    // "<user id>_<time><ext>" for a received file, only when the user id and the time are
    // 1 to 20 decimal digits and the extension is ".png" or ".amr": the parts come from the peer
    // and must not be able to point anywhere else.
    [[nodiscard]] static std::optional<std::string> receivedFileName(
        const std::string& userid, const std::string& time, const std::string& ext);
    // A name of its own for a received file: the checked name while no file of its kind
    // has it, else "<user id>_<time>_2<ext>", "_3"... so that two files of one sender in
    // one second never replace each other. A voice's name is taken when its AMR or its
    // WAV is in the voice store, a picture's when it is in the picture directory. None
    // when the name parts fail the check.
    [[nodiscard]] static std::optional<std::string> freeReceivedFileName(
        const std::string& userid, const std::string& time, const std::string& ext, bool voice);
    // The local copy of a sent picture, named by the signed-in user's id (not by the
    // nickname, which may hold any character, and which receivers never use).
    [[nodiscard]] static std::string sentPictureName(const std::string& userid, const std::string& time);
    [[nodiscard]] static std::string sentVoiceName(const std::string& userid, const std::string& time);
    // Documents/"image", where chat pictures lie, made owner-only.
    [[nodiscard]] static std::filesystem::path imageDirectory();

    // Reads a received message into a stored message: sender, time, received and unread;
    // a text gets its trimmed words, a picture or voice its extension and the state that
    // ReceivedFile::admit gives every received file (status 1, its file still to be kept
    // from the message's "buffer" and measured, or 2 when its extension is not the one of
    // its kind). None (the message is dropped, with one log line) when it is no object,
    // when its sender id or time is not 1 to 20 decimal digits, or when it is a file of
    // another kind than picture or voice.
    [[nodiscard]] static std::shared_ptr<MessageItem> readReceived(const nlohmann::json& message);
    // Whether `shown` is the received message whose file has ended, or a copy of it read
    // before the end (received, same time and kind, its file still coming: status 1); a
    // copy then takes the ended message's path, status and measured size or length.
    static bool takeFileState(MessageItem& shown, const MessageItem& ended);
    // The sender as a conversation partner (no head picture).
    [[nodiscard]] static std::shared_ptr<MessageObject> senderOf(const nlohmann::json& message);
};

}
