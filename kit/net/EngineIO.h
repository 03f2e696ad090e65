#pragma once
// The Socket.IO client's session layer below the packets: the handshake of the 0.9
// protocol ("sid:heartbeat:close:transports") and of Engine.IO v3, which carries 1.x
// (an open packet in a polling payload), the addresses each transport uses, and how a
// transport's frames split into packets and batches of packets join into one body.
// Everything here is plain text work, so that it can be checked without a server.

#include "kit/foundation/Error.h"
#include "kit/net/SocketIOClient.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::socketio {

using Protocol = SocketIOClient::Protocol;
using Transport = SocketIOClient::Transport;

[[nodiscard]] Error socketError(int code, std::string message);

// What a server's handshake answer says about the session it opened.
struct Handshake {
    Protocol protocol = Protocol::V09;
    std::string sid;
    // Seconds the server may stay silent on a WebSocket before it counts as gone (0: no
    // watch); for 1.x the ping interval plus the time the server gives a pong.
    double heartbeatTimeout = 0;
    // Seconds between our pings (1.x only; the 0.9 server sends the heartbeats).
    double pingInterval = 0;
    bool offersWebSocket = false;
    bool offersPolling = false;
    // Engine.IO packets that came in the same payload as the 1.x open packet.
    std::vector<std::string> earlyPackets;
};

// The paths of the two handshakes, each ending in "t=" for a cache-busting time.
[[nodiscard]] std::string handshakePath(Protocol protocol);
// The path of one long-polling request, ending in "t=" like the handshakes.
[[nodiscard]] std::string pollingPath(Protocol protocol, const std::string& sid);
[[nodiscard]] std::string webSocketPath(Protocol protocol, const std::string& sid);
// Milliseconds since the epoch, the value that follows "t=".
[[nodiscard]] long long timestampMillis();

// Reads a 200 answer to the 0.9 handshake.
[[nodiscard]] std::expected<Handshake, Error> readHandshake09(std::string_view body);
// Reads a 200 answer to the Engine.IO handshake: an open packet, maybe followed by more.
[[nodiscard]] std::expected<Handshake, Error> readEngineHandshake(std::string_view payload);

// The packets in one frame received on a transport: a 0.9 frame may hold several on
// either transport, a 1.x polling payload too, while a 1.x WebSocket message is one
// packet. None when the framing is broken.
[[nodiscard]] std::optional<std::vector<std::string>> splitReceived(
    Protocol protocol, Transport transport, std::string_view frame);
// One polling request's body carrying `packets`.
[[nodiscard]] std::string joinForPolling(Protocol protocol, const std::vector<std::string>& packets);

// One Engine.IO v3 packet: its type and what follows the type's digit.
struct EnginePacket {
    enum class Type { Open, Close, Ping, Pong, Message, Upgrade, Noop, Unknown };
    Type type = Type::Unknown;
    std::string_view data;
};
[[nodiscard]] EnginePacket readEnginePacket(std::string_view packet);

// The Engine.IO packets the client writes itself.
inline constexpr std::string_view kEnginePing = "2";
inline constexpr std::string_view kEngineProbe = "2probe";
inline constexpr std::string_view kEngineProbeAnswer = "3probe";
inline constexpr std::string_view kEngineUpgrade = "5";
[[nodiscard]] std::string enginePong(std::string_view pingData);

}
