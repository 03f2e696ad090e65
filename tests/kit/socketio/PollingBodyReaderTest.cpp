// A long poll's body read as it arrives, in pieces cut anywhere (inside a mark, a length,
// a character or the double encoding of 1.x): it must give the packets that reading the
// whole body gives, and pass over a packet larger than the bound, reporting its size.

#include "kit/net/EngineIO.h"
#include "kit/net/SocketIOPacket.h"
#include "kit/net/SocketIOPollingBodyReader.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using kit::SocketIOPacket;
using kit::socketio::PollingBodyReader;
using kit::socketio::Protocol;

namespace {

// Tests PollingBodyReader, which reads a long-poll body as pieces arrive. It calls its packet
// callback for each packet and its dropped callback with the byte size of any packet past its
// bound, and finish() tells whether the body ended cleanly. readInPieces feeds a body in slices of
// each size in kPieces and records both callbacks in order. The expected packets come from
// splitReceived, which reads the whole body at once, so the streaming reader is held to the same
// result. For V09, frame09 writes each packet as kBodyMark, its UTF-16 length, kBodyMark, then the
// packet.
const std::string kBodyMark = "\xEF\xBF\xBD";
const std::string kBodyEmoji = "\xF0\x9F\x98\x80"; // two UTF-16 units

// What a reader handed on, in order: a packet, or the size of one it passed over.
using Outcome = std::variant<std::string, std::uint64_t>;

// whole holds finish()'s result: true only if the body ended on a packet boundary with no broken
// framing.
struct Reading {
    std::vector<Outcome> outcomes;
    bool whole = false;
};

Reading readInPieces(Protocol protocol, const std::string& body, std::size_t piece, std::size_t bound,
    std::optional<std::uint64_t> length = std::nullopt)
{
    Reading reading;
    PollingBodyReader reader(protocol,
        { .packet = [&](std::string packet) { reading.outcomes.emplace_back(std::move(packet)); },
            .dropped = [&](std::uint64_t bytes) { reading.outcomes.emplace_back(bytes); } },
        bound);
    // When a length is given, the reader is told it before the first piece, as a body of known
    // size would be.
    if (length)
        reader.expectLength(*length);
    // substr clamps the last slice, so a body whose size is not a multiple of piece still arrives
    // whole.
    for (std::size_t at = 0; at < body.size(); at += piece)
        reader.feed(std::string_view(body).substr(at, piece));
    reading.whole = reader.finish();
    return reading;
}

// The length is in UTF-16 units, so kBodyEmoji counts 2, and an empty packet is framed with length
// 0.
std::string frame09(const std::vector<std::string>& packets)
{
    std::string out;
    for (const auto& packet : packets)
        out += kBodyMark + std::to_string(SocketIOPacket::utf16Length(packet)) + kBodyMark + packet;
    return out;
}

// Slices from 1 byte up cut through marks, length digits and multi-byte characters. 1 << 20 hands
// over each body in one piece.
const std::vector<std::size_t> kPieces = { 1, 2, 3, 5, 7, 64, 1 << 20 };

TEST(PollingBodyReaderTest, BodiesCutAnywhereGiveThePacketsOfTheWholeBody)
{
    const std::string chat = "5:::{\"name\":\"m\",\"args\":[\"" + kBodyEmoji + "\xE4\xBD\xA0\xC3\xA9\"]}";
    struct Case {
        Protocol protocol;
        std::string body;
    };
    // A V09 body with no mark at all is one packet, even an empty one or a partial mark. The V1
    // "2:401:2" splits into "40" and "2".
    const std::vector<Case> cases = {
        { Protocol::V09, "2::" },
        { Protocol::V09, "" },
        { Protocol::V09, chat },
        { Protocol::V09, "\xEF\xBF" }, // the start of a mark, alone, is one packet
        { Protocol::V09, frame09({ "2::", chat, "" }) },
        // Leading zeros and a damaged byte, which counts one unit, inside a packet.
        { Protocol::V09, kBodyMark + "0003" + kBodyMark + "2::" + kBodyMark + "4" + kBodyMark + "a\xFF" + "bc" },
        { Protocol::V1, "" },
        { Protocol::V1, "2:401:2" },
        { Protocol::V1, SocketIOPacket::joinEnginePayload({ "3", "42[\"m\",\"" + kBodyEmoji + "\xC3\xA9\"]", "" }) },
    };
    for (const auto& c : cases) {
        auto transport = kit::socketio::Transport::Polling;
        auto expected = kit::socketio::splitReceived(c.protocol, transport, c.body);
        ASSERT_TRUE(expected) << c.body;
        for (auto piece : kPieces) {
            SCOPED_TRACE(c.body + " in pieces of " + std::to_string(piece));
            auto reading = readInPieces(c.protocol, c.body, piece, kit::kSocketIOMaxFrameBytes);
            EXPECT_TRUE(reading.whole);
            ASSERT_EQ(reading.outcomes.size(), expected->size());
            for (std::size_t i = 0; i < expected->size(); ++i)
                EXPECT_EQ(reading.outcomes[i], Outcome((*expected)[i]));
        }
    }
}

TEST(PollingBodyReaderTest, BrokenFramingEndsTheBodyAfterThePacketsBeforeIt)
{
    struct Case {
        Protocol protocol;
        std::string body;
        std::vector<std::string> before;
    };
    // V09 rows: trailing garbage, a length of 9 with only 5 bytes left, a length that is not a
    // number, a frame that ends after its marks, and a length far past any integer type. V1 rows:
    // a second length too long for what follows, an empty length, a packet cut off after its
    // colon, and a multi-byte character the length does not fit.
    const std::vector<Case> cases = {
        { Protocol::V09, frame09({ "2::" }) + "garbage", { "2::" } },
        { Protocol::V09, frame09({ "2::" }) + kBodyMark + "9" + kBodyMark + "short", { "2::" } },
        { Protocol::V09, kBodyMark + "x1" + kBodyMark + "2::", {} },
        { Protocol::V09, kBodyMark + "3" + kBodyMark, {} },
        { Protocol::V09, kBodyMark + "99999999999999999999999" + kBodyMark + "2::", {} },
        // The length ends inside an emoji's surrogate pair.
        { Protocol::V09, kBodyMark + "1" + kBodyMark + kBodyEmoji, {} },
        { Protocol::V09, frame09({ "2::" }) + "\xEF", { "2::" } },
        { Protocol::V1, "2:40" + std::string("5:40"), { "40" } },
        { Protocol::V1, "2:40" + std::string(":3"), { "40" } },
        { Protocol::V1, "2:401:", { "40" } },
        { Protocol::V1, "2:40" + std::string("1:\xE4\xBD\xA0"), { "40" } }, // a character of more than a byte
        { Protocol::V1, "2:4\xC3", {} },
    };
    for (const auto& c : cases) {
        // Each body must also be refused by the whole-body splitter, so both readers agree that it
        // is broken.
        EXPECT_FALSE(kit::socketio::splitReceived(c.protocol, kit::socketio::Transport::Polling, c.body)) << c.body;
        for (auto piece : kPieces) {
            SCOPED_TRACE(c.body + " in pieces of " + std::to_string(piece));
            auto reading = readInPieces(c.protocol, c.body, piece, kit::kSocketIOMaxFrameBytes);
            // finish() reports the break, and only the packets before it have been handed on.
            EXPECT_FALSE(reading.whole);
            ASSERT_EQ(reading.outcomes.size(), c.before.size());
            for (std::size_t i = 0; i < c.before.size(); ++i)
                EXPECT_EQ(reading.outcomes[i], Outcome(c.before[i]));
        }
    }
}

TEST(PollingBodyReaderTest, APacketPastTheBoundIsPassedOverWithItsSizeAndTheOthersArrive)
{
    // The bound is 8 bytes. A packet of exactly 8 bytes passes, and 9 or more is passed over with
    // its size reported.
    constexpr std::size_t kBound = 8;
    struct Case {
        std::string name;
        Protocol protocol;
        std::string body;
        std::optional<std::uint64_t> length;
        std::vector<Outcome> expected;
    };
    // "5:::123456" is 10 bytes. Three 3-byte characters are 3 units but 9 bytes. The V1 packet
    // 42["…"] holds three 2-byte characters, giving 4 + 6 + 2 = 12 bytes. The short packets around
    // each long one must still arrive.
    const std::vector<Case> cases = {
        { "one 0.9 packet", Protocol::V09, "5:::123456", std::nullopt, { std::uint64_t { 10 } } },
        { "one 0.9 packet of a told length", Protocol::V09, "5:::123456", 10, { std::uint64_t { 10 } } },
        { "one 0.9 packet at the bound", Protocol::V09, "5:::1234", 8, { std::string("5:::1234") } },
        { "a long 0.9 frame between short ones", Protocol::V09, frame09({ "2::", "5:::123456789", "1::" }),
            std::nullopt, { std::string("2::"), std::uint64_t { 13 }, std::string("1::") } },
        // Three units are nine bytes: known to pass the bound only once read.
        { "a 0.9 frame short in units, long in bytes", Protocol::V09,
            frame09({ "\xE5\xAD\x97\xE5\xAD\x97\xE5\xAD\x97", "2::" }), std::nullopt,
            { std::uint64_t { 9 }, std::string("2::") } },
        { "a long 1.x packet between short ones", Protocol::V1,
            SocketIOPacket::joinEnginePayload({ "3", "42[\"\xC3\xA9\xC3\xA9\xC3\xA9\"]", "6" }), std::nullopt,
            { std::string("3"), std::uint64_t { 12 }, std::string("6") } },
    };
    for (const auto& c : cases) {
        for (auto piece : kPieces) {
            SCOPED_TRACE(c.name + " in pieces of " + std::to_string(piece));
            auto reading = readInPieces(c.protocol, c.body, piece, kBound, c.length);
            EXPECT_TRUE(reading.whole);
            EXPECT_EQ(reading.outcomes, c.expected);
        }
    }
}

}
