#pragma once
// Reads the body of a long poll as it arrives and hands on each packet as soon as it is
// whole, so that a body of several large packets is never kept at once. A packet larger
// than the bound is read past: its bytes are counted, not kept (at once where its length
// is told before it, as the 1.x payloads and the bodies of one 0.9 packet do; otherwise
// once it passes the bound), and only its size is reported. Both framings are read as
// SocketIOPacket splits them whole: a 0.9 body is one packet or "\ufffd<UTF-16
// length>\ufffd" frames, a 1.x body "<length>:<packet>" frames in a second UTF-8 layer.

#include "kit/net/SocketIOClient.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kit::socketio {

class PollingBodyReader {
public:
    struct Handlers {
        std::function<void(std::string packet)> packet;
        // A packet of `bytes` bytes, more than the bound, was read past.
        std::function<void(std::uint64_t bytes)> dropped;
    };

    PollingBodyReader(
        SocketIOClient::Protocol protocol, Handlers handlers, std::size_t maxPacketBytes = kSocketIOMaxFrameBytes);

    // The body's length, when the answer gives one before the body.
    void expectLength(std::uint64_t bytes);
    // The next bytes of the body.
    void feed(std::string_view bytes);
    // The body has ended. False when its framing was broken: the packets before the break
    // were handed on, nothing after it.
    [[nodiscard]] bool finish();

private:
    enum class State {
        Start, // 0.9: the first bytes say whether the body is framed
        Whole, // 0.9: the body is one packet
        Mark, // 0.9: a frame's U+FFFD is due
        Length, // the digits of a frame's length
        Packet, // a framed packet's content
        Broken,
    };

    // Reads what it can of `data` from `at` (`last`: nothing follows it) and answers
    // where it stopped; what is left waits for more bytes.
    std::size_t read(std::size_t at, bool last, std::string_view data);
    std::size_t readLength09(std::size_t at, std::string_view data);
    std::size_t readPacket09(std::size_t at, bool last, std::string_view data);
    std::size_t readEngine(std::size_t at, bool last, std::string_view data);
    void addDigit(char digit);
    // A packet of at least `leastBytes` bytes begins.
    void startPacket(std::uint64_t leastBytes);
    void keep(std::string_view bytes);
    void endPacket();

    SocketIOClient::Protocol m_protocol;
    Handlers m_handlers;
    std::size_t m_maxPacketBytes;
    std::optional<std::uint64_t> m_expectedLength;
    State m_state;
    // Bytes fed and not read yet: at most the start of a character, a mark or a length.
    std::string m_input;
    std::string m_digits;
    // The packet being read, unless it is read past; `m_packetBytes` counts it either way.
    std::string m_packet;
    bool m_dropping = false;
    std::uint64_t m_packetBytes = 0;
    // What is left of the framed packet: UTF-16 units (0.9) or bytes (1.x).
    std::uint64_t m_remaining = 0;
};

}
