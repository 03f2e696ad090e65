#pragma once
// The Socket.IO packets above the transport, for both protocols the client speaks: 0.9
// packets ("type:id:endpoint:data") and 1.x packets (the body of an Engine.IO message).
// Reading one says what it asks of the connection; writing makes the packets of an
// event, a heartbeat and a goodbye. Only the default namespace is used, so packets for
// any other are ignored.

#include "kit/net/SocketIOClient.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kit::socketio {

struct SocketMessage {
    enum class Kind {
        Ignored, // nothing to do: another namespace, a no-op, or a type the client does not use
        Unreadable, // dropped; `text` says what was wrong, for the log
        Connected,
        Heartbeat, // a 0.9 heartbeat, which wants one back
        Closed, // the server ends the connection
        Event, // `name` with its `args`
        Ack, // the answer `args` to the event sent with `ackId`
        ServerError, // `text` is what the server said
    };
    Kind kind = Kind::Ignored;
    std::string name;
    nlohmann::json args = nlohmann::json::array();
    long ackId = 0;
    std::string text;
};

// Reads one 0.9 packet.
[[nodiscard]] SocketMessage readPacket09(std::string_view packet);
// Reads one 1.x packet, the text after the Engine.IO message type.
[[nodiscard]] SocketMessage readPacket1(std::string_view packet);

// The packet of an event with its arguments (a JSON array); with an id the server is
// asked to acknowledge it.
[[nodiscard]] std::string eventPacket(
    SocketIOClient::Protocol protocol, const std::string& name, const nlohmann::json& args, std::optional<long> ackId);
// A packet with every character outside ASCII written as a JSON escape ("\uXXXX", a pair
// of them beyond the first plane). Outside ASCII, a packet that the client makes holds
// characters only inside its JSON texts, so it reads the same afterwards. The 0.9 servers
// decode a polling request's body piece by piece as it arrives and break every character
// that straddles two pieces; in ASCII nothing straddles.
[[nodiscard]] std::string asciiPacket(std::string_view packet);
// The answer to the server's 0.9 heartbeat.
inline constexpr std::string_view kHeartbeat09 = "2::";
// The client's goodbye, which the server answers by closing.
[[nodiscard]] std::string_view goodbyePacket(SocketIOClient::Protocol protocol);

}
