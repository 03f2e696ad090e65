/*
 * Tests the packet codec in isolation, with no network. Packets must decode into their fields and
 * encode back to the same text. Frames of several packets must carry each length in UTF-16 units,
 * with damaged bytes counted one unit each. Engine payloads must carry lengths in bytes, each byte
 * encoded once more as a character.
 */
#include "kit/net/SocketIOPacket.h"

#include <gtest/gtest.h>

using kit::SocketIOPacket;

namespace {

// The framing mark: in a frame, each packet's length stands between two of these.
const std::string kMark = "\xEF\xBF\xBD";
// Four bytes in UTF-8, so byte and unit counts differ for it.
const std::string kEmoji = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units

TEST(SocketIOPacketTest, DecodesAndEncodesEveryKindOfPacket)
{
    // Each case is the exact wire text and the fields it must decode to.
    struct Case {
        std::string text;
        SocketIOPacket::Type type;
        std::string id;
        bool ackData;
        std::string endpoint;
        std::string data;
    };
    const std::vector<Case> cases = {
        { "1::", SocketIOPacket::Type::Connect, "", false, "", "" },
        { "2::", SocketIOPacket::Type::Heartbeat, "", false, "", "" },
        { "0::", SocketIOPacket::Type::Disconnect, "", false, "", "" },
        { "5:::{\"name\":\"cmd\"}", SocketIOPacket::Type::Event, "", false, "", "{\"name\":\"cmd\"}" },
        { "5:7+::{\"name\":\"a\",\"args\":[\"x:y\"]}", SocketIOPacket::Type::Event, "7", true, "",
            "{\"name\":\"a\",\"args\":[\"x:y\"]}" },
        { "6:::12+[1]", SocketIOPacket::Type::Ack, "", false, "", "12+[1]" },
        { "7:::1+0", SocketIOPacket::Type::Error, "", false, "", "1+0" },
        { "1::/chat", SocketIOPacket::Type::Connect, "", false, "/chat", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto packet = SocketIOPacket::decode(c.text);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->type, c.type);
        EXPECT_EQ(packet->id, c.id);
        EXPECT_EQ(packet->ackData, c.ackData);
        EXPECT_EQ(packet->endpoint, c.endpoint);
        EXPECT_EQ(packet->data, c.data);
        // Encoding must give back the text byte for byte, so decoding may drop nothing.
        EXPECT_EQ(packet->encode(), c.text);
    }
    // Rejected: empty text, type 9, a type that is not a digit, too few colons, a two-digit type
    // and an id that is not a number.
    for (std::string bad : { "", "9::", "x::", "1:", "12::", "5:a::{}" })
        EXPECT_FALSE(SocketIOPacket::decode(bad)) << bad;
}

TEST(SocketIOPacketTest, FramesCountUtf16UnitsSoThatEmojiCountTwo)
{
    std::string text = "5:::{\"name\":\"m\",\"args\":[\"" + kEmoji + "\xE4\xBD\xA0\"]}";
    std::size_t units = SocketIOPacket::utf16Length(text);
    // The emoji's 4 bytes count 2 units and the ideograph's 3 bytes count 1, so the count is the
    // byte size less 4 and 3, plus 2 and 1.
    EXPECT_EQ(units, text.size() - 4 - 3 + 2 + 1);
    std::string frame = SocketIOPacket::joinFrame({ "2::", text });
    // Each packet goes out as mark, its length in units, mark, then the packet: "2::" has length
    // 3.
    EXPECT_EQ(frame, kMark + "3" + kMark + "2::" + kMark + std::to_string(units) + kMark + text);
    auto packets = SocketIOPacket::splitFrame(frame);
    ASSERT_TRUE(packets);
    EXPECT_EQ(*packets, (std::vector<std::string> { "2::", text }));

    // One packet travels without framing, even when it holds the mark itself.
    EXPECT_EQ(SocketIOPacket::joinFrame({ "1::" }), "1::");
    // A body that is one packet comes back whole, even when it ends with the mark.
    EXPECT_EQ(*SocketIOPacket::splitFrame("3:::a" + kMark), std::vector<std::string> { "3:::a" + kMark });

    // Broken framing: a length that ends inside a character or runs past the end.
    for (std::string bad :
        { kMark + "1" + kMark + kEmoji, kMark + "9" + kMark + "1::", kMark + "x" + kMark + "1::", kMark + "3" })
        EXPECT_FALSE(SocketIOPacket::splitFrame(bad));
}

// A damaged packet counts each bad byte as one unit, as the server's U+FFFD does, so that
// the valid packets around it still come out of the frame.
TEST(SocketIOPacketTest, BadBytesCountOneUnitEachAndKeepTheOtherPackets)
{
    struct Case {
        const char* name;
        std::string bad;
        std::size_t units;
    };
    // Units are 4 for "5:::" plus one per bad byte: 1 cut lead gives 5, 3 cut bytes give 7, a
    // stray byte and "x" give 6, and two overlong bytes give 6.
    const std::vector<Case> cases {
        { "cut 4-byte lead at the end", "5:::\xF0", 5 },
        { "cut 4-byte sequence", "5:::\xF0\x9F\x98", 7 },
        { "stray continuation", "5:::\x80x", 6 },
        { "overlong", "5:::\xC0\xAF", 6 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SocketIOPacket::utf16Length(c.bad), c.units) << c.name;
        // The bad packet sits between two good ones, so a miscount would shift where "1::" is
        // read.
        std::string frame = SocketIOPacket::joinFrame({ "2::", c.bad, "1::" });
        auto packets = SocketIOPacket::splitFrame(frame);
        ASSERT_TRUE(packets) << c.name;
        EXPECT_EQ(*packets, (std::vector<std::string> { "2::", c.bad, "1::" })) << c.name;
    }
}

TEST(SocketIOPacketTest, EnginePayloadsCountBytesAndEncodeThemOnceMore)
{
    std::string event = "42[\"m\",\"" + kEmoji + "\"]"; // 14 bytes
    // Each packet is its byte count, a colon and the packet: "40" becomes "2:40".
    std::string payload = SocketIOPacket::joinEnginePayload({ "40", event });
    // Each byte of the emoji (F0 9F 98 80) becomes the character of that value in UTF-8.
    EXPECT_EQ(payload, "2:4014:42[\"m\",\"\xC3\xB0\xC2\x9F\xC2\x98\xC2\x80\"]");
    // Splitting undoes the extra encoding, giving back the original emoji bytes.
    EXPECT_EQ(*SocketIOPacket::splitEnginePayload(payload), (std::vector<std::string> { "40", event }));
    EXPECT_EQ(*SocketIOPacket::splitEnginePayload("1:6"), std::vector<std::string> { "6" });
    // Rejected: a length past the end, a length that is not a number, no colon, and raw emoji
    // bytes in place of their encoded form.
    for (const std::string& bad : std::vector<std::string> { "3:40", "x:4", "40", "4:" + kEmoji })
        EXPECT_FALSE(SocketIOPacket::splitEnginePayload(bad)) << bad;
}

}
