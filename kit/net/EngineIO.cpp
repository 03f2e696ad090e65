/*
 * Plain-text pieces of the Socket.IO session: request paths, the two handshake readers, and the
 * splitting and joining of packets, which SocketIOPacket does. Both readers give either a
 * Handshake or a socketError with kSocketIOHandshakeFailed, and every server timing passes through
 * saneSeconds before it is kept.
 */
#include "kit/net/EngineIO.h"

#include "kit/foundation/JsonDepth.h"
#include "kit/net/SocketIOPacket.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace kit::socketio {

using json = nlohmann::json;

Error socketError(int code, std::string message)
{
    return Error { "socketio", code, std::move(message) };
}

std::string handshakePath(Protocol protocol)
{
    return protocol == Protocol::V09 ? "/socket.io/1/?t=" : "/socket.io/?EIO=3&transport=polling&b64=1&t=";
}

std::string pollingPath(Protocol protocol, const std::string& sid)
{
    if (protocol == Protocol::V09)
        return "/socket.io/1/xhr-polling/" + sid + "?t=";
    return "/socket.io/?EIO=3&transport=polling&b64=1&sid=" + sid + "&t=";
}

std::string webSocketPath(Protocol protocol, const std::string& sid)
{
    return protocol == Protocol::V09 ? "/socket.io/1/websocket/" + sid
                                     : "/socket.io/?EIO=3&transport=websocket&sid=" + sid;
}

long long timestampMillis()
{
    // Wall-clock time from the system clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// A server's timings are taken only within these bounds. A value far outside them (a
// heartbeat of 1e300 seconds, a negative or non-numeric one) says that the answer is not
// a working server's, and the connect fails; a merely long or short one is clamped, so
// that a timer is never armed for hours nor fires many times a second.
constexpr double kNonsenseSeconds = 24 * 60 * 60;
constexpr double kLongestSeconds = 600;
constexpr double kShortestPingSeconds = 1;

// A value beyond a day, below zero or not finite fails; 0 stays 0; anything else is clamped
// between shortest and 600 seconds: 0.5 with shortest 1 gives 1, 3600 gives 600, and 90000 fails.
std::expected<double, Error> saneSeconds(double seconds, double shortest)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kNonsenseSeconds)
        return std::unexpected(socketError(kSocketIOHandshakeFailed, "handshake: nonsensical timing"));
    if (seconds == 0)
        return 0.0;
    return std::clamp(seconds, shortest, kLongestSeconds);
}

}

std::expected<Handshake, Error> readHandshake09(std::string_view body)
{
    std::vector<std::string> parts;
    std::string_view rest = body;
    // Three colons make four parts, the last keeping any colons after them:
    // "abc:60:60:websocket,xhr-polling" gives sid abc, heartbeat 60 and the transports; fewer than
    // three colons fails.
    for (int i = 0; i < 3; ++i) {
        auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            return std::unexpected(socketError(kSocketIOHandshakeFailed, "handshake: unreadable answer"));
        parts.emplace_back(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    parts.emplace_back(rest);
    if (parts[0].empty())
        return std::unexpected(socketError(kSocketIOHandshakeFailed, "handshake: no session id"));
    Handshake handshake;
    handshake.protocol = Protocol::V09;
    handshake.sid = parts[0];
    // atof gives 0 for text that is not a number, so an unreadable heartbeat means no watch rather
    // than an error.
    auto heartbeat = saneSeconds(std::atof(parts[1].c_str()), 0);
    if (!heartbeat)
        return std::unexpected(heartbeat.error());
    handshake.heartbeatTimeout = *heartbeat;
    // This is a substring search, so any transport name containing "websocket" counts.
    handshake.offersWebSocket = parts[3].find("websocket") != std::string::npos;
    handshake.offersPolling = parts[3].find("xhr-polling") != std::string::npos;
    return handshake;
}

std::expected<Handshake, Error> readEngineHandshake(std::string_view payload)
{
    auto unreadable
        = [] { return std::unexpected(socketError(kSocketIOHandshakeFailed, "handshake: unreadable answer")); };
    auto packets = SocketIOPacket::splitEnginePayload(payload);
    // The first packet must be an open packet, with type digit 0.
    if (!packets || packets->empty() || !(*packets)[0].starts_with('0'))
        return unreadable();
    auto open = parseBoundedJson((*packets)[0].substr(1));
    if (!open.is_object() || !open.contains("sid") || !open["sid"].is_string())
        return unreadable();
    // A missing or non-numeric key takes the fallback, in milliseconds: 25000 becomes 25 seconds.
    auto milliseconds = [&open](const char* key, double fallback) {
        auto it = open.find(key);
        return it != open.end() && it->is_number() ? it->get<double>() : fallback;
    };
    Handshake handshake;
    handshake.protocol = Protocol::V1;
    handshake.sid = open["sid"].get<std::string>();
    // The ping interval is at least one second unless it is 0; the defaults give a heartbeat
    // timeout of 25 + 60 = 85 seconds.
    auto pingInterval = saneSeconds(milliseconds("pingInterval", 25000) / 1000.0, kShortestPingSeconds);
    auto pingTimeout = saneSeconds(milliseconds("pingTimeout", 60000) / 1000.0, 0);
    // Both timings are checked before use, and the interval's error is reported first.
    if (!pingInterval)
        return std::unexpected(pingInterval.error());
    if (!pingTimeout)
        return std::unexpected(pingTimeout.error());
    handshake.pingInterval = *pingInterval;
    handshake.heartbeatTimeout = handshake.pingInterval + *pingTimeout;
    // Engine.IO always starts on polling; a WebSocket is an upgrade the server may offer.
    handshake.offersPolling = true;
    if (open.contains("upgrades") && open["upgrades"].is_array())
        for (const auto& upgrade : open["upgrades"])
            if (upgrade == "websocket")
                handshake.offersWebSocket = true;
    // Whatever followed the open packet in the same payload, in order.
    handshake.earlyPackets.assign(packets->begin() + 1, packets->end());
    return handshake;
}

std::optional<std::vector<std::string>> splitReceived(Protocol protocol, Transport transport, std::string_view frame)
{
    if (protocol == Protocol::V09)
        return SocketIOPacket::splitFrame(frame);
    if (transport == Transport::Polling)
        return SocketIOPacket::splitEnginePayload(frame);
    // A 1.x WebSocket message is one packet and is never refused here.
    return std::vector<std::string> { std::string(frame) };
}

std::string joinForPolling(Protocol protocol, const std::vector<std::string>& packets)
{
    return protocol == Protocol::V09 ? SocketIOPacket::joinFrame(packets) : SocketIOPacket::joinEnginePayload(packets);
}

EnginePacket readEnginePacket(std::string_view packet)
{
    // An empty packet reads as Unknown with no data.
    if (packet.empty())
        return {};
    EnginePacket read;
    // data views the caller's text and is valid only as long as that text.
    read.data = packet.substr(1);
    switch (packet[0]) {
    case '0':
        read.type = EnginePacket::Type::Open;
        break;
    case '1':
        read.type = EnginePacket::Type::Close;
        break;
    case '2':
        read.type = EnginePacket::Type::Ping;
        break;
    case '3':
        read.type = EnginePacket::Type::Pong;
        break;
    case '4':
        read.type = EnginePacket::Type::Message;
        break;
    case '5':
        read.type = EnginePacket::Type::Upgrade;
        break;
    case '6':
        read.type = EnginePacket::Type::Noop;
        break;
    // Any other first character stays Unknown, with its data still set.
    default:
        break;
    }
    return read;
}

std::string enginePong(std::string_view pingData)
{
    // The pong echoes the ping's data: "2probe" is answered with "3probe".
    return "3" + std::string(pingData);
}

}
