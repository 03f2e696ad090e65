// The text work of the Socket.IO client without a server: what it reads from the two
// handshakes, what each received packet asks of the connection, and the packets it
// writes. A mistake here shows against a real server only as a silent connection.

#include "kit/foundation/JsonDepth.h"
#include "kit/net/EngineIO.h"
#include "kit/net/SocketIOPacket.h"
#include "kit/net/SocketIOProtocol.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using kit::SocketIOPacket;
using kit::socketio::Protocol;
using kit::socketio::SocketMessage;
using kit::socketio::Transport;
using json = nlohmann::json;

namespace {

const std::string kWireMark = "\xEF\xBF\xBD";
const std::string kWireEmoji = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

TEST(SocketIOHandshakeTest, The09AnswerGivesSessionHeartbeatAndTransports)
{
    struct Case {
        std::string body;
        std::string sid;
        double heartbeat;
        bool webSocket;
        bool polling;
    };
    const std::vector<Case> cases = {
        { "k3Jq:60:60:websocket,htmlfile,xhr-polling,jsonp-polling", "k3Jq", 60, true, true },
        { "k3Jq:25:60:xhr-polling", "k3Jq", 25, false, true },
        { "k3Jq::60:websocket", "k3Jq", 0, true, false }, // no heartbeats: nothing to watch
        { "k3Jq:60:60:", "k3Jq", 60, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto handshake = kit::socketio::readHandshake09(c.body);
        ASSERT_TRUE(handshake);
        EXPECT_EQ(handshake->protocol, Protocol::V09);
        EXPECT_EQ(handshake->sid, c.sid);
        EXPECT_DOUBLE_EQ(handshake->heartbeatTimeout, c.heartbeat);
        EXPECT_EQ(handshake->offersWebSocket, c.webSocket);
        EXPECT_EQ(handshake->offersPolling, c.polling);
        EXPECT_TRUE(handshake->earlyPackets.empty());
    }
    for (std::string bad : { "", "k3Jq:60", ":60:60:websocket", "<html>Not found</html>" }) {
        auto handshake = kit::socketio::readHandshake09(bad);
        ASSERT_FALSE(handshake) << bad;
        EXPECT_EQ(handshake.error().domain, "socketio");
        EXPECT_EQ(handshake.error().code, kit::kSocketIOHandshakeFailed);
    }
}

TEST(SocketIOHandshakeTest, TheEngineOpenPacketGivesTimingsUpgradesAndThePacketsAfterIt)
{
    // The server may put the namespace's connect (and more) in the same payload as the
    // open packet; those must not be lost, or the client waits for a connect that came.
    std::string open = "0{\"sid\":\"Zx_1\",\"upgrades\":[\"websocket\"],\"pingInterval\":25000,\"pingTimeout\":5000}";
    std::string event = "42[\"m\",\"" + kWireEmoji + "\"]";
    auto handshake = kit::socketio::readEngineHandshake(SocketIOPacket::joinEnginePayload({ open, "40", event }));
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->protocol, Protocol::V1);
    EXPECT_EQ(handshake->sid, "Zx_1");
    EXPECT_DOUBLE_EQ(handshake->pingInterval, 25);
    EXPECT_DOUBLE_EQ(handshake->heartbeatTimeout, 30);
    EXPECT_TRUE(handshake->offersWebSocket);
    EXPECT_TRUE(handshake->offersPolling);
    EXPECT_EQ(handshake->earlyPackets, (std::vector<std::string> { "40", event }));

    // Without timings the protocol's defaults hold; without the upgrade only polling does.
    handshake
        = kit::socketio::readEngineHandshake(SocketIOPacket::joinEnginePayload({ "0{\"sid\":\"a\",\"upgrades\":[]}" }));
    ASSERT_TRUE(handshake);
    EXPECT_DOUBLE_EQ(handshake->pingInterval, 25);
    EXPECT_DOUBLE_EQ(handshake->heartbeatTimeout, 85);
    EXPECT_FALSE(handshake->offersWebSocket);
    EXPECT_TRUE(handshake->offersPolling);

    for (const std::string& bad :
        std::vector<std::string> { "", "2:40", "10:0{\"sid\":1}", "4:0{}]", "3:0{}", "1:0", "99:0{\"sid\":\"a\"}" }) {
        auto read = kit::socketio::readEngineHandshake(bad);
        ASSERT_FALSE(read) << bad;
        EXPECT_EQ(read.error().code, kit::kSocketIOHandshakeFailed);
    }
}

TEST(SocketIOHandshakeTest, TimingsAreClampedAndNonsensicalOnesFailTheConnect)
{
    // A timing far outside a day once overflowed the conversion to a timer's duration.
    for (std::string bad : { "k3Jq:1e300:60:websocket", "k3Jq:-5:60:websocket", "k3Jq:nan:60:websocket",
             "k3Jq:inf:60:websocket", "k3Jq:90000:60:websocket" }) {
        auto handshake = kit::socketio::readHandshake09(bad);
        ASSERT_FALSE(handshake) << bad;
        EXPECT_EQ(handshake.error().code, kit::kSocketIOHandshakeFailed);
    }
    for (std::string open : { "0{\"sid\":\"a\",\"pingInterval\":1e300}", "0{\"sid\":\"a\",\"pingTimeout\":1e300}",
             "0{\"sid\":\"a\",\"pingInterval\":-1}" }) {
        auto handshake = kit::socketio::readEngineHandshake(SocketIOPacket::joinEnginePayload({ open }));
        ASSERT_FALSE(handshake) << open;
        EXPECT_EQ(handshake.error().code, kit::kSocketIOHandshakeFailed);
    }
    // Long but possible timings are held to ten minutes, and pings never come faster
    // than one a second.
    auto handshake = kit::socketio::readHandshake09("k3Jq:3600:60:websocket");
    ASSERT_TRUE(handshake);
    EXPECT_DOUBLE_EQ(handshake->heartbeatTimeout, 600);
    handshake = kit::socketio::readEngineHandshake(
        SocketIOPacket::joinEnginePayload({ "0{\"sid\":\"a\",\"pingInterval\":1,\"pingTimeout\":3600000}" }));
    ASSERT_TRUE(handshake);
    EXPECT_DOUBLE_EQ(handshake->pingInterval, 1);
    EXPECT_DOUBLE_EQ(handshake->heartbeatTimeout, 601);
}

TEST(SocketIOFramingTest, EachProtocolAndTransportSplitsItsOwnWay)
{
    std::string chat = "5:::{\"name\":\"m\",\"args\":[\"" + kWireEmoji + "\xE4\xBD\xA0\"]}";
    // A 0.9 frame of several packets counts UTF-16 units on either transport.
    for (auto transport : { Transport::WebSocket, Transport::Polling }) {
        auto packets = kit::socketio::splitReceived(
            Protocol::V09, transport, kWireMark + "3" + kWireMark + "2::" + kWireMark + "31" + kWireMark + chat);
        ASSERT_TRUE(packets);
        EXPECT_EQ(*packets, (std::vector<std::string> { "2::", chat }));
    }
    // A 1.x polling payload holds several packets, while a WebSocket message is one
    // packet even when it looks like a payload.
    EXPECT_EQ(*kit::socketio::splitReceived(Protocol::V1, Transport::Polling, "2:401:2"),
        (std::vector<std::string> { "40", "2" }));
    EXPECT_EQ(*kit::socketio::splitReceived(Protocol::V1, Transport::WebSocket, "2:401:2"),
        std::vector<std::string> { "2:401:2" });
    EXPECT_FALSE(kit::socketio::splitReceived(Protocol::V1, Transport::Polling, "5:40"));

    // What the polling transport posts reads back as what was written.
    std::vector<std::string> batch { "2::", chat };
    EXPECT_EQ(*kit::socketio::splitReceived(
                  Protocol::V09, Transport::Polling, kit::socketio::joinForPolling(Protocol::V09, batch)),
        batch);
    batch = { "3", "42[\"m\",\"" + kWireEmoji + "\"]" };
    EXPECT_EQ(*kit::socketio::splitReceived(
                  Protocol::V1, Transport::Polling, kit::socketio::joinForPolling(Protocol::V1, batch)),
        batch);
}

TEST(SocketIOFramingTest, EnginePacketsAndTheProbeAnswer)
{
    auto ping = kit::socketio::readEnginePacket("2probe");
    EXPECT_EQ(ping.type, kit::socketio::EnginePacket::Type::Ping);
    EXPECT_EQ(kit::socketio::enginePong(ping.data), kit::socketio::kEngineProbeAnswer);
    EXPECT_EQ(kit::socketio::enginePong(kit::socketio::readEnginePacket("2").data), "3");
    auto message = kit::socketio::readEnginePacket("42[\"m\"]");
    EXPECT_EQ(message.type, kit::socketio::EnginePacket::Type::Message);
    EXPECT_EQ(message.data, "2[\"m\"]");
    EXPECT_EQ(kit::socketio::readEnginePacket("1").type, kit::socketio::EnginePacket::Type::Close);
    EXPECT_EQ(kit::socketio::readEnginePacket("").type, kit::socketio::EnginePacket::Type::Unknown);
    EXPECT_EQ(kit::socketio::readEnginePacket("9").type, kit::socketio::EnginePacket::Type::Unknown);
}

struct Read {
    std::string text;
    SocketMessage::Kind kind;
    std::string name;
    json args;
    long ackId;
    std::string said; // the server's words of an error
};

void expectRead(const SocketMessage& read, const Read& expected)
{
    EXPECT_EQ(read.kind, expected.kind);
    if (expected.kind == SocketMessage::Kind::Event) {
        EXPECT_EQ(read.name, expected.name);
        EXPECT_EQ(read.args, expected.args);
    }
    if (expected.kind == SocketMessage::Kind::Ack) {
        EXPECT_EQ(read.ackId, expected.ackId);
        EXPECT_EQ(read.args, expected.args);
    }
    if (expected.kind == SocketMessage::Kind::ServerError) {
        EXPECT_EQ(read.text, expected.said);
    }
}

TEST(SocketIOPacketReadingTest, Packets09SayWhatTheyAskOfTheConnection)
{
    using Kind = SocketMessage::Kind;
    const std::vector<Read> cases = {
        { "1::", Kind::Connected, "", {}, 0, "" },
        { "2::", Kind::Heartbeat, "", {}, 0, "" },
        { "0::", Kind::Closed, "", {}, 0, "" },
        { "5:::{\"name\":\"chat\",\"args\":[1,\"\xE4\xBD\xA0\"]}", Kind::Event, "chat", json::array({ 1, "你" }), 0,
            "" },
        { "5:::{\"name\":\"cmd\"}", Kind::Event, "cmd", json::array(), 0, "" },
        { "5:::{\"name\":\"cmd\",\"args\":{\"a\":1}}", Kind::Event, "cmd", json::array(), 0, "" },
        { "6:::12+[\"ok\",{\"n\":2}]", Kind::Ack, "", json::array({ "ok", { { "n", 2 } } }), 12, "" },
        { "6:::7", Kind::Ack, "", json::array(), 7, "" },
        { "6:::7+{\"not\":\"a list\"}", Kind::Ack, "", json::array(), 7, "" },
        { "7:::1+0", Kind::ServerError, "", {}, 0, "1+0" },
        // Another namespace is not ours, whatever the packet says.
        { "0::/chat", Kind::Ignored, "", {}, 0, "" },
        { "5::/chat:{\"name\":\"cmd\"}", Kind::Ignored, "", {}, 0, "" },
        { "8::", Kind::Ignored, "", {}, 0, "" },
        { "3:::hello", Kind::Ignored, "", {}, 0, "" },
        // Half a surrogate pair without the other half reads as U+FFFD; the rest is kept.
        { "5:::{\"name\":\"m\",\"args\":[\"a\\ud800b\"]}", Kind::Event, "m",
            json::array({ "a\xEF\xBF\xBD"
                          "b" }),
            0, "" },
        { "5:::{\"name\":\"m\",\"args\":[\"\\udc00\\ud800\\u0041\"]}", Kind::Event, "m",
            json::array({ "\xEF\xBF\xBD\xEF\xBF\xBD"
                          "A" }),
            0, "" },
        // A whole pair and an escaped backslash before "ud800" stay as they are.
        { "5:::{\"name\":\"m\",\"args\":[\"\\ud83d\\ude00\\\\ud800\\ud800\"]}", Kind::Event, "m",
            json::array({ "\xF0\x9F\x98\x80\\ud800\xEF\xBF\xBD" }), 0, "" },
        { "5:::{\"args\":[]}", Kind::Unreadable, "", {}, 0, "" },
        { "5:::{\"name\":5}", Kind::Unreadable, "", {}, 0, "" },
        { "5:::not json", Kind::Unreadable, "", {}, 0, "" },
        { "x::", Kind::Unreadable, "", {}, 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectRead(kit::socketio::readPacket09(c.text), c);
    }
}

TEST(SocketIOPacketReadingTest, Packets1SayWhatTheyAskOfTheConnection)
{
    using Kind = SocketMessage::Kind;
    const std::vector<Read> cases = {
        { "0", Kind::Connected, "", {}, 0, "" },
        { "1", Kind::Closed, "", {}, 0, "" },
        { "2[\"chat\",{\"a\":1},\"\xE4\xBD\xA0\"]", Kind::Event, "chat", json::array({ { { "a", 1 } }, "你" }), 0, "" },
        { "2[\"cmd\"]", Kind::Event, "cmd", json::array(), 0, "" },
        { "2[\"m\",\"x\\ud800\"]", Kind::Event, "m", json::array({ "x\xEF\xBF\xBD" }), 0, "" },
        // An event that asks for an acknowledgement carries its id before the list.
        { "27[\"cmd\",3]", Kind::Event, "cmd", json::array({ 3 }), 0, "" },
        { "312[\"ok\"]", Kind::Ack, "", json::array({ "ok" }), 12, "" },
        { "34", Kind::Ack, "", json::array(), 4, "" },
        { "4\"not allowed\"", Kind::ServerError, "", {}, 0, "\"not allowed\"" },
        { "0/admin", Kind::Ignored, "", {}, 0, "" },
        { "2/admin,[\"cmd\"]", Kind::Ignored, "", {}, 0, "" },
        { "", Kind::Ignored, "", {}, 0, "" },
        { "2[1,\"cmd\"]", Kind::Unreadable, "", {}, 0, "" },
        { "2[]", Kind::Unreadable, "", {}, 0, "" },
        { "2{\"name\":\"cmd\"}", Kind::Unreadable, "", {}, 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectRead(kit::socketio::readPacket1(c.text), c);
    }
}

TEST(SocketIOPacketReadingTest, ArgumentsNestedTooDeeplyAreDroppedNotCopied)
{
    // Copying a value nested this deeply once overflowed the channel thread's stack.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
    using Kind = SocketMessage::Kind;
    for (std::size_t depth : { std::size_t { 100000 }, kit::kJsonMaxDepth }) {
        SCOPED_TRACE(depth);
        auto read09 = kit::socketio::readPacket09("5:::{\"name\":\"m\",\"args\":" + nested(depth) + "}");
        auto read1 = kit::socketio::readPacket1("2[\"m\"," + nested(depth) + "]");
        EXPECT_EQ(read09.kind, Kind::Unreadable);
        EXPECT_EQ(read1.kind, Kind::Unreadable);
        EXPECT_EQ(kit::socketio::readPacket09("6:::4+" + nested(depth + 1)).args, json::array());
        EXPECT_EQ(kit::socketio::readPacket1("34" + nested(depth + 1)).args, json::array());
    }
    // One level less fits with the object or list around it; brackets in texts do not count.
    std::size_t fits = kit::kJsonMaxDepth - 1;
    auto read = kit::socketio::readPacket1("2[\"m\"," + nested(fits) + "]");
    ASSERT_EQ(read.kind, Kind::Event);
    read = kit::socketio::readPacket09(
        "5:::{\"name\":\"m\",\"args\":[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]}");
    ASSERT_EQ(read.kind, Kind::Event);
    EXPECT_EQ(read.args[0].get<std::string>().size(), 2001U);
}

TEST(SocketIOPacketWritingTest, EventsReadBackAsTheServerReadsThem)
{
    json args = json::array({ "你好", { { "to", 42 } } });
    // 0.9: the "+" after the id asks the server to hand the acknowledgement its arguments.
    auto packet = SocketIOPacket::decode(kit::socketio::eventPacket(Protocol::V09, "chat", args, 3));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type, SocketIOPacket::Type::Event);
    EXPECT_EQ(packet->id, "3");
    EXPECT_TRUE(packet->ackData);
    EXPECT_EQ(json::parse(packet->data), (json { { "name", "chat" }, { "args", args } }));
    packet = SocketIOPacket::decode(kit::socketio::eventPacket(Protocol::V09, "chat", json(), std::nullopt));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->id, "");
    EXPECT_EQ(json::parse(packet->data)["args"], json::array());

    EXPECT_EQ(kit::socketio::eventPacket(Protocol::V1, "chat", args, 3), "423[\"chat\",\"你好\",{\"to\":42}]");
    EXPECT_EQ(kit::socketio::eventPacket(Protocol::V1, "cmd", json::array(), std::nullopt), "42[\"cmd\"]");

    // Text that is no UTF-8 must not throw on the session's thread; it goes out replaced.
    json broken = json::array({ std::string("a\xFF") });
    for (auto protocol : { Protocol::V09, Protocol::V1 }) {
        std::string written;
        EXPECT_NO_THROW(written = kit::socketio::eventPacket(protocol, "chat", broken, std::nullopt));
        EXPECT_NE(written.find("a\xEF\xBF\xBD"), std::string::npos) << written;
    }
    EXPECT_EQ(kit::socketio::goodbyePacket(Protocol::V09), "0::");
    EXPECT_EQ(kit::socketio::goodbyePacket(Protocol::V1), "41");

    // Written in ASCII for a 0.9 server's polling, an event reads back the same: Chinese,
    // an emoji beyond the first plane (a pair of escapes) and U+FFFD.
    json text = json::array({ "你好 \xF0\x9F\x98\x80 \xEF\xBF\xBD \"x\"" });
    auto ascii = kit::socketio::asciiPacket(kit::socketio::eventPacket(Protocol::V09, "chat", text, 3));
    EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(ascii.find("\\ud83d\\ude00"), std::string::npos) << ascii;
    packet = SocketIOPacket::decode(ascii);
    ASSERT_TRUE(packet);
    EXPECT_EQ(json::parse(packet->data), (json { { "name", "chat" }, { "args", text } }));
}

}
