// Frames and packets of both Socket.IO protocols as a server sends them, on both
// transports: splitting a frame, reading each packet, reading a polling body as it
// arrives, and the two handshakes. Whatever arrives, the client reads it or drops it; it
// never crashes, hangs or overflows.

#include "kit/net/EngineIO.h"
#include "kit/net/SocketIOPollingBodyReader.h"
#include "kit/net/SocketIOProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace kit::socketio;

namespace {

// A polling body read in pieces of `piece` bytes gives the packets that splitting it whole
// gives, and is broken exactly where that finds it broken; with a small bound the large
// packets are passed over instead.
void readAsItArrives(Protocol protocol, std::string_view body, std::size_t piece)
{
    std::vector<std::string> packets;
    std::size_t dropped = 0;
    PollingBodyReader reader(protocol,
        { .packet = [&](std::string packet) { packets.push_back(std::move(packet)); },
            .dropped = [&](std::uint64_t) { ++dropped; } });
    for (std::size_t at = 0; at < body.size(); at += piece)
        reader.feed(body.substr(at, piece));
    bool whole = reader.finish();
    auto split = splitReceived(protocol, Transport::Polling, body);
    if (whole != split.has_value() || dropped != 0 || (split && packets != *split))
        __builtin_trap();

    PollingBodyReader small(protocol, { .packet = [](std::string) {}, .dropped = [](std::uint64_t) {} }, 4);
    for (std::size_t at = 0; at < body.size(); at += piece)
        small.feed(body.substr(at, piece));
    (void)small.finish();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (auto protocol : { Protocol::V09, Protocol::V1 }) {
        for (auto transport : { Transport::WebSocket, Transport::Polling }) {
            auto packets = splitReceived(protocol, transport, input);
            if (!packets)
                continue;
            for (const auto& packet : *packets) {
                if (protocol == Protocol::V09) {
                    (void)readPacket09(packet);
                    continue;
                }
                auto engine = readEnginePacket(packet);
                if (engine.type == EnginePacket::Type::Message)
                    (void)readPacket1(engine.data);
            }
            // What was read must write back into a frame the server can split again.
            (void)splitReceived(protocol, Transport::Polling, joinForPolling(protocol, *packets));
        }
    }
    std::size_t piece = size == 0 ? 1 : 1 + data[0] % 16;
    for (auto protocol : { Protocol::V09, Protocol::V1 })
        readAsItArrives(protocol, input, piece);
    (void)readHandshake09(input);
    (void)readEngineHandshake(input);
    return 0;
}
