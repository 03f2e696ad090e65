/*
 * Converts Socket.IO 0.9 packets to and from their text form, and packs several of them into one
 * body: 0.9 frames whose lengths count UTF-16 units, or Engine.IO v3 text payloads whose lengths
 * count bytes. decode and encode handle one packet. splitFrame and joinFrame add or read the
 * U+FFFD length marks, using utf16Length and utf8BytesForUtf16Units to turn unit counts into byte
 * offsets. splitEnginePayload and joinEnginePayload first undo or apply the extra layer in which
 * each byte travels as one character. Both split functions give none for any broken framing, never
 * a partial list.
 */
#include "kit/net/SocketIOPacket.h"

#include "kit/foundation/Text.h"

#include <charconv>

namespace kit {

namespace {

constexpr std::string_view kFrameMark = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

}

std::optional<std::size_t> SocketIOPacket::parseLength(std::string_view digits)
{
    std::size_t value = 0;
    if (digits.empty())
        return std::nullopt;
    // from_chars takes no sign and stops at the first non-digit, so "12a" fails the end check; a
    // value too large for size_t gives an error and so none.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Lengths count as the server's strings do: UTF-16 units, a character beyond U+FFFF two, and
// every byte that is not part of well-formed UTF-8 one (it arrives as U+FFFD), so that a
// damaged packet in a frame does not throw off the packets after it.
std::size_t SocketIOPacket::utf16Length(std::string_view utf8)
{
    return kit::utf16Length(utf8);
}

std::optional<std::size_t> SocketIOPacket::utf8BytesForUtf16Units(std::string_view utf8, std::size_t units)
{
    std::size_t bytes = utf8OffsetOfUtf16(utf8, units);
    // Past the end, or inside a character's surrogate pair: not a packet boundary.
    if (kit::utf16Length(utf8.substr(0, bytes)) != units)
        return std::nullopt;
    return bytes;
}

std::optional<SocketIOPacket> SocketIOPacket::decode(std::string_view text)
{
    // type ":" [id ["+"]] ":" [endpoint] [":" data]
    auto first = text.find(':');
    // The type is a single digit, so "10::" fails because its first colon is at index 2.
    if (first != 1 || text[0] < '0' || text[0] > '8')
        return std::nullopt;
    SocketIOPacket packet;
    packet.type = static_cast<Type>(text[0] - '0');
    auto second = text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    std::string_view id = text.substr(first + 1, second - first - 1);
    // Stripping "+" before the digit check means an id of just "+" decodes as an empty id with
    // ackData set.
    if (!id.empty() && id.back() == '+') {
        packet.ackData = true;
        id.remove_suffix(1);
    }
    for (char c : id)
        if (c < '0' || c > '9')
            return std::nullopt;
    packet.id = id;
    auto third = text.find(':', second + 1);
    // Only the first three colons split the packet, so data may hold colons; with no third colon
    // the data stays empty.
    if (third == std::string_view::npos) {
        packet.endpoint = text.substr(second + 1);
    } else {
        packet.endpoint = text.substr(second + 1, third - second - 1);
        packet.data = text.substr(third + 1);
    }
    return packet;
}

std::string SocketIOPacket::encode() const
{
    std::string out;
    out += static_cast<char>('0' + static_cast<int>(type));
    out += ':';
    out += id;
    // The "+" is written only after an id, matching decode, which expects digits before it.
    if (ackData && !id.empty())
        out += '+';
    out += ':';
    out += endpoint;
    // Empty data drops the trailing colon, so decode reads the packet back the same.
    if (!data.empty()) {
        out += ':';
        out += data;
    }
    return out;
}

std::optional<std::vector<std::string>> SocketIOPacket::splitFrame(std::string_view frame)
{
    std::vector<std::string> packets;
    // A frame without the leading mark is one packet, which matches joinFrame's bare single
    // packet.
    if (!frame.starts_with(kFrameMark)) {
        packets.emplace_back(frame);
        return packets;
    }
    while (!frame.empty()) {
        if (!frame.starts_with(kFrameMark))
            return std::nullopt;
        frame.remove_prefix(kFrameMark.size());
        auto mark = frame.find(kFrameMark);
        if (mark == std::string_view::npos)
            return std::nullopt;
        auto length = parseLength(frame.substr(0, mark));
        if (!length)
            return std::nullopt;
        frame.remove_prefix(mark + kFrameMark.size());
        // The length counts UTF-16 units, so "é" has length 1 but takes 2 bytes.
        auto bytes = utf8BytesForUtf16Units(frame, *length);
        if (!bytes)
            return std::nullopt;
        packets.emplace_back(frame.substr(0, *bytes));
        frame.remove_prefix(*bytes);
    }
    return packets;
}

std::string SocketIOPacket::joinFrame(const std::vector<std::string>& packets)
{
    if (packets.size() == 1)
        return packets.front();
    std::string out;
    for (const auto& packet : packets) {
        out += kFrameMark;
        out += std::to_string(utf16Length(packet));
        out += kFrameMark;
        out += packet;
    }
    return out;
}

std::optional<std::vector<std::string>> SocketIOPacket::splitEnginePayload(std::string_view payload)
{
    // Undo the second UTF-8 layer: every character must be a single byte's value.
    std::string bytes;
    bytes.reserve(payload.size());
    for (std::size_t i = 0; i < payload.size();) {
        auto lead = static_cast<unsigned char>(payload[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            ++i;
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < payload.size()
            && (static_cast<unsigned char>(payload[i + 1]) & 0xC0) == 0x80) {
            // A lead byte of C2 or C3 with a continuation byte gives 0x80–0xFF. For example, C3 A9
            // gives (3<<6)|0x29 = 0xE9.
            bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(payload[i + 1]) & 0x3F));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    std::string_view rest = bytes;
    std::vector<std::string> packets;
    while (!rest.empty()) {
        auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        auto length = parseLength(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
        // The length counts the decoded bytes, so a length beyond what remains is broken framing.
        if (!length || *length > rest.size())
            return std::nullopt;
        packets.emplace_back(rest.substr(0, *length));
        rest.remove_prefix(*length);
    }
    return packets;
}

std::string SocketIOPacket::joinEnginePayload(const std::vector<std::string>& packets)
{
    std::string out;
    for (const auto& packet : packets) {
        // The length is the raw byte count, taken before expansion. The byte 0xE9 counts as one
        // but is written as C3 A9.
        out += std::to_string(packet.size());
        out += ':';
        for (char c : packet) {
            auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                out += c;
            } else {
                out += static_cast<char>(0xC0 | (byte >> 6));
                out += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    }
    return out;
}

}
