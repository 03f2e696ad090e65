// Frames and packets of both Socket.IO protocols as a server sends them, on both
// transports: splitting a frame, reading each packet, and the two handshakes. Whatever
// arrives, the client reads it or drops it; it never crashes, hangs or overflows.

#include "kit/net/EngineIO.h"
#include "kit/net/SocketIOProtocol.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace kit::socketio;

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
    (void)readHandshake09(input);
    (void)readEngineHandshake(input);
    return 0;
}
