#pragma once
// The wire format of the Socket.IO channel: packets of the 0.9 protocol
// ("type:id:endpoint:data") and their multi-packet frames ("\ufffd<len>\ufffd…"), whose
// lengths count UTF-16 units as JavaScript strings do (a character outside the basic
// plane counts two), and the text payloads of Engine.IO v3 polling ("<len>:<packet>…"),
// whose packets travel as UTF-8 bytes each sent as one character (so encoded twice on
// the wire) and whose lengths count those bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct SocketIOPacket {
    enum class Type : int {
        Disconnect = 0,
        Connect = 1,
        Heartbeat = 2,
        Message = 3,
        Json = 4,
        Event = 5,
        Ack = 6,
        Error = 7,
        Noop = 8,
    };

    Type type = Type::Noop;
    // The message id; with `ackData` the sender wants the acknowledgement's arguments
    // (the "+" after the id), which the server needs to pass the ack to its handler.
    std::string id;
    bool ackData = false;
    std::string endpoint;
    std::string data;

    // Reads one 0.9 packet; none for text that is no packet.
    [[nodiscard]] static std::optional<SocketIOPacket> decode(std::string_view text);
    [[nodiscard]] std::string encode() const;

    // Splits a 0.9 frame into its packets: a frame that starts with U+FFFD holds several,
    // each preceded by "\ufffd<UTF-16 length>\ufffd"; any other frame is one packet.
    // None when the framing is broken.
    [[nodiscard]] static std::optional<std::vector<std::string>> splitFrame(std::string_view frame);
    [[nodiscard]] static std::string joinFrame(const std::vector<std::string>& packets);

    // Engine.IO v3 text payloads, from and to the HTTP body; the packets are plain UTF-8.
    [[nodiscard]] static std::optional<std::vector<std::string>> splitEnginePayload(std::string_view payload);
    [[nodiscard]] static std::string joinEnginePayload(const std::vector<std::string>& packets);

    // The decimal length that precedes a framed packet; none for text that is no number.
    [[nodiscard]] static std::optional<std::size_t> parseLength(std::string_view digits);
    // The number of UTF-16 units of UTF-8 text (invalid bytes count one each).
    [[nodiscard]] static std::size_t utf16Length(std::string_view utf8);
    // The number of bytes of the UTF-8 text's prefix that holds `units` UTF-16 units;
    // none when the text is shorter or the count ends inside a character.
    [[nodiscard]] static std::optional<std::size_t> utf8BytesForUtf16Units(std::string_view utf8, std::size_t units);
};

}
