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
    // Keeps the bytes of a received picture (in the picture directory) or voice (decoded
    // to WAV in the voice store) under a free name. The name that the message points at
    // (the picture's, or the voice's WAV), or none when the name parts fail the check or
    // nothing usable could be kept, or when the extension is not the one of its kind
    // (".amr" for a voice, ".png" for a picture), or when a picture's bytes do not decode
    // as a picture: a message never points at a missing file. Used for the channel's
    // messages and for the offline messages that come with a login.
    static std::optional<std::string> keepReceivedFile(
        const std::string& userid, const std::string& time, const std::string& ext, bool voice, std::string_view bytes);
    // The same for bytes already in a file of the app's home (a download into the
    // temporary folder): the picture's file is moved into place, the voice's decoded; the
    // file is gone afterwards in every case. A picture must have passed
    // fileDecodesAsPicture first, which the caller runs off the main thread.
    static std::optional<std::string> keepReceivedFileFrom(const std::string& userid, const std::string& time,
        const std::string& ext, bool voice, const std::filesystem::path& file);
    // The local copy of a sent picture, named by the signed-in user's id (not by the
    // nickname, which may hold any character, and which receivers never use).
    // Whether a received picture's file decodes as a picture, and is not larger than a
    // picture downloaded into memory may be. It reads and decodes the file, which takes a
    // while for a large picture, so it is meant for a background queue; it touches
    // nothing else.
    [[nodiscard]] static bool fileDecodesAsPicture(const std::filesystem::path& file);
    [[nodiscard]] static std::string sentPictureName(const std::string& userid, const std::string& time);
    [[nodiscard]] static std::string sentVoiceName(const std::string& userid, const std::string& time);
    // Documents/"image", where chat pictures lie, made owner-only.
    [[nodiscard]] static std::filesystem::path imageDirectory();

    // Reads a received message into a stored message: sender, time, received and unread;
    // a picture or voice gets its file kept by keepReceivedFile and a picture the size its
    // header gives, a text its trimmed words. None (the message is dropped, with one log
    // line) when it is no object, when its sender id or time is not 1 to 20 decimal digits,
    // when it is a file of another kind than picture or voice, or when its file was not
    // kept (not Base64, not a picture, a voice without a whole frame, a bad name).
    [[nodiscard]] static std::shared_ptr<MessageItem> readReceived(const nlohmann::json& message);
    // Whether `shown` is the received message whose file has ended, or a copy of it read
    // before the end (received, same time and kind, its file still coming: status 1); a
    // copy then takes the ended message's path and status.
    static bool takeFileState(MessageItem& shown, const MessageItem& ended);
    // The sender as a conversation partner (no head picture).
    [[nodiscard]] static std::shared_ptr<MessageObject> senderOf(const nlohmann::json& message);
};

}
