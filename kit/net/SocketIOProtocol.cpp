/*
 * Turns single Socket.IO packets of either protocol into SocketMessage values, and writes the
 * client's outgoing event and goodbye packets. The 0.9 reader relies on SocketIOPacket::decode for
 * the framing. The 1.x reader splits off the type character, a namespace and the ack id digits
 * itself. Both event readers check the nesting depth before parsing any JSON. Both send acks
 * through one helper, so arguments that are not a list become an empty one. Outgoing JSON is
 * dumped with bad UTF-8 replaced, and asciiPacket can then escape every character outside ASCII.
 */
#include "kit/net/SocketIOProtocol.h"

#include "kit/foundation/JsonDepth.h"
#include "kit/net/SocketIOPacket.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace kit::socketio {

using json = nlohmann::json;

namespace {

// Every message is built here, so a field that is not set keeps its SocketMessage default: no
// name, an empty args list and ack id 0.
SocketMessage message(SocketMessage::Kind kind, std::string text = {})
{
    SocketMessage read;
    read.kind = kind;
    read.text = std::move(text);
    return read;
}

SocketMessage event(std::string name, json args)
{
    auto read = message(SocketMessage::Kind::Event);
    read.name = std::move(name);
    read.args = std::move(args);
    return read;
}

SocketMessage ack(std::string_view idText, json args)
{
    auto read = message(SocketMessage::Kind::Ack);
    // An id that is no number reads as 0, which no event is sent with.
    read.ackId = std::atol(std::string(idText).c_str());
    // Anything but a JSON list becomes an empty list, so the acknowledgement still fires, with no
    // arguments.
    read.args = args.is_array() ? std::move(args) : json::array();
    return read;
}

// An event's JSON; a string holding half a surrogate pair, which JSON allows to be written
// but no Unicode text can hold, keeps the rest of its text with U+FFFD in its place.
json parseEventJson(std::string_view text)
{
    // Parses without throwing: a bad text gives a discarded value, which the callers' is_object
    // and is_array checks then reject. The repair is tried only after a failed parse, and if it
    // fails too, that discarded value is returned.
    auto value = json::parse(text, nullptr, false);
    if (value.is_discarded())
        if (auto repaired = withLoneSurrogatesReplaced(text))
            return json::parse(*repaired, nullptr, false);
    return value;
}

std::string dumpJson(const json& value)
{
    // Compact output with non-ASCII characters written raw (ensure_ascii false), and invalid UTF-8
    // inside strings replaced by U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}

std::string asciiPacket(std::string_view packet)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(packet.size());
    auto escape = [&out](std::uint32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(unit >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < packet.size();) {
        auto lead = static_cast<unsigned char>(packet[i]);
        // The lead byte gives the count of continuation bytes: 0xF0 and up 3, 0xE0 up 2, 0xC0 up
        // 1; a stray continuation byte (0x80–0xBF) gives 0.
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // The second test catches a sequence cut off by the end of the packet: its last byte would
        // be at i + extra, which must lie below size().
        if (lead < 0x80 || extra == 0 || i + static_cast<std::size_t>(extra) >= packet.size()) {
            // ASCII, or a byte that starts no whole character (the packets are made valid
            // UTF-8, so this does not happen), which stays as it is.
            out += packet[i++];
            continue;
        }
        // Keeps the payload bits of the lead byte: 0x3F >> extra is 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        std::uint32_t point = lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            point = (point << 6) | (static_cast<unsigned char>(packet[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        // A surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and
        // 0xDC00 + 0x200 = 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            escape(0xD800 + (point >> 10));
            escape(0xDC00 + (point & 0x3FF));
        } else {
            escape(point);
        }
    }
    return out;
}

SocketMessage readPacket09(std::string_view text)
{
    auto packet = SocketIOPacket::decode(text);
    if (!packet)
        return message(SocketMessage::Kind::Unreadable, "unreadable packet");
    // A packet for any namespace but the default one is ignored, whatever its type.
    if (!packet->endpoint.empty())
        return message(SocketMessage::Kind::Ignored);
    switch (packet->type) {
    case SocketIOPacket::Type::Connect:
        return message(SocketMessage::Kind::Connected);
    case SocketIOPacket::Type::Heartbeat:
        return message(SocketMessage::Kind::Heartbeat);
    case SocketIOPacket::Type::Disconnect:
        return message(SocketMessage::Kind::Closed);
    case SocketIOPacket::Type::Event: {
        // The depth is checked on the raw text, before parsing.
        if (!jsonDepthWithin(packet->data))
            return message(SocketMessage::Kind::Unreadable, "event nested too deeply");
        auto body = parseEventJson(packet->data);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string())
            return message(SocketMessage::Kind::Unreadable, "unreadable event");
        // A missing args field, or one that is not a list, means the event has no arguments; the
        // name is required.
        json args = body.contains("args") && body["args"].is_array() ? body["args"] : json::array();
        return event(body["name"].get<std::string>(), std::move(args));
    }
    case SocketIOPacket::Type::Ack: {
        // "<id>" or "<id>+<JSON list>"
        std::string_view data = packet->data;
        // Without a '+', substr(0, npos) passes the whole data as the id, and the arguments stay
        // an empty list.
        auto plus = data.find('+');
        json args = json::array();
        if (plus != std::string_view::npos)
            args = parseBoundedJson(data.substr(plus + 1));
        return ack(data.substr(0, plus), std::move(args));
    }
    case SocketIOPacket::Type::Error:
        return message(SocketMessage::Kind::ServerError, packet->data);
    default:
        return message(SocketMessage::Kind::Ignored);
    }
}

SocketMessage readPacket1(std::string_view packet)
{
    if (packet.empty())
        return message(SocketMessage::Kind::Ignored);
    char type = packet[0];
    packet.remove_prefix(1);
    // A '/' right after the type starts a namespace; such packets are ignored.
    if (packet.starts_with('/'))
        return message(SocketMessage::Kind::Ignored);
    // Digits after the type are the ack id: "31[\"ok\"]" gives type '3', id "1" and data
    // "[\"ok\"]".
    std::size_t digits = 0;
    while (digits < packet.size() && packet[digits] >= '0' && packet[digits] <= '9')
        ++digits;
    std::string_view idText = packet.substr(0, digits);
    packet.remove_prefix(digits);
    switch (type) {
    case '0':
        return message(SocketMessage::Kind::Connected);
    case '1':
        return message(SocketMessage::Kind::Closed);
    case '2': {
        if (!jsonDepthWithin(packet))
            return message(SocketMessage::Kind::Unreadable, "event nested too deeply");
        auto list = parseEventJson(packet);
        // The list's first item is the event name, and the items after it are the arguments.
        if (!list.is_array() || list.empty() || !list[0].is_string())
            return message(SocketMessage::Kind::Unreadable, "unreadable event");
        std::string name = list[0].get<std::string>();
        list.erase(list.begin());
        return event(std::move(name), std::move(list));
    }
    case '3':
        return ack(idText, parseBoundedJson(packet));
    case '4':
        return message(SocketMessage::Kind::ServerError, std::string(packet));
    default:
        return message(SocketMessage::Kind::Ignored);
    }
}

std::string eventPacket(
    SocketIOClient::Protocol protocol, const std::string& name, const json& args, std::optional<long> ackId)
{
    if (protocol == SocketIOClient::Protocol::V09) {
        SocketIOPacket packet;
        packet.type = SocketIOPacket::Type::Event;
        if (ackId) {
            packet.id = std::to_string(*ackId);
            packet.ackData = true;
        }
        // Arguments that are not a JSON list are sent as an empty list.
        json body = { { "name", name }, { "args", args.is_array() ? args : json::array() } };
        packet.data = dumpJson(body);
        return packet.encode();
    }
    json list = json::array({ name });
    if (args.is_array())
        for (const auto& argument : args)
            list.push_back(argument);
    // Engine.IO message '4', Socket.IO event '2', the ack id if there is one, then the list: name
    // "hi", args [1] and id 7 give 427["hi",1].
    return "42" + (ackId ? std::to_string(*ackId) : std::string()) + dumpJson(list);
}

std::string_view goodbyePacket(SocketIOClient::Protocol protocol)
{
    return protocol == SocketIOClient::Protocol::V09 ? "0::" : "41";
}

}
