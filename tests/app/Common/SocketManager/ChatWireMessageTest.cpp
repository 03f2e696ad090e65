#include "Common/SocketManager/ChatWireMessage.h"

#include "Common/SocketManager/ReceivedFile.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/graphics/Image.h"
#include "support/Fixture.h"

#include <filesystem>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace zun::test {
namespace {

class ChatWireMessageTest : public Fixture { };

TEST_F(ChatWireMessageTest, ReceivedFileNamesUseOnlyCheckedParts)
{
    struct Case {
        std::string userid, time, ext;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        { "42", "1418000000", ".png", "42_1418000000.png" },
        { "42", "1418000000", ".amr", "42_1418000000.amr" },
        { "../x", "1418000000", ".png", std::nullopt },
        { "a/b", "1418000000", ".png", std::nullopt },
        { ".", "1418000000", ".png", std::nullopt },
        { "", "1418000000", ".png", std::nullopt },
        { "42", "", ".png", std::nullopt },
        { "42", "1418000000.5", ".png", std::nullopt },
        { "42", "-1", ".png", std::nullopt },
        { "４２", "1418000000", ".png", std::nullopt }, // full-width digits are not decimal digits here
        { "42", "1418000000", ".wav", std::nullopt },
        { "42", "1418000000", "/../../x.png", std::nullopt },
        { "42", "1418000000", "png", std::nullopt },
        { "42", "1418000000", ".PNG", std::nullopt },
        // A user id and a time are at most 20 digits; a longer name could not be written.
        { "18446744073709551615", "14180000000000000000", ".png", "18446744073709551615_14180000000000000000.png" },
        { std::string(5000, '7'), "1418000000", ".png", std::nullopt },
        { "42", std::string(21, '1'), ".amr", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatWireMessage::receivedFileName(c.userid, c.time, c.ext), c.name)
            << c.userid << " " << c.time << " " << c.ext;
    EXPECT_EQ(ChatWireMessage::sentPictureName("42", "1418000000"), "42_1418000000.png");
    EXPECT_EQ(ChatWireMessage::sentVoiceName("42", "1418000000"), "42_1418000000.wav");
}

TEST_F(ChatWireMessageTest, EventNameFollowsTheBuffer)
{
    EXPECT_EQ(ChatWireMessage::eventName({ { "buffer", "" } }), "file");
    EXPECT_EQ(ChatWireMessage::eventName({ { "type", "image" }, { "ext", ".png" } }), "privateMsg");
    EXPECT_EQ(ChatWireMessage::eventName({ { "message", "hi" } }), "privateMsg");
}

// A small picture of one colour as PNG bytes.
std::string pngBytes(const kit::Color& color)
{
    auto data = kit::Image::withColor(color, { 12, 8 })->pngData();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// Keeps the file of a received message as the inbox has it kept off the main thread.
ReceivedFile::Kept keepFileOf(const json& message)
{
    auto item = ChatWireMessage::readReceived(message);
    if (!item || item->status != 1)
        return {};
    return ReceivedFile::keepNow(item->uid.value_or(""), item->time.value_or(""), item->ext.value_or(""),
        item->type == 2, ReceivedFile::Base64 { ChatWireMessage::textOf(message, "buffer").value_or("") },
        ReceivedFile::Bounds::ofThisClient(), 0);
}

TEST_F(ChatWireMessageTest, ReadingRuleKeepsEveryMessageOfAKnownSenderAndOnlySafeFiles)
{
    const std::string png = pngBytes(kit::Color::rgb(0.1, 0.2, 0.9));
    ASSERT_FALSE(png.empty());
    json picture = { { "fromid", "7" }, { "from", "trinity" }, { "time", "1418000000" },
        { "buffer", kit::Digest::base64Encode(png) }, { "type", "image" }, { "ext", ".png" }, { "width", 120.9 },
        { "height", 80 } };
    auto item = ChatWireMessage::readReceived(picture);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->uid, "7");
    EXPECT_EQ(item->time, "1418000000");
    EXPECT_EQ(item->type, 1);
    EXPECT_EQ(item->messagefrom, 0);
    EXPECT_EQ(item->isRead, 1);
    // Its file is still to be kept, and its size still to be measured.
    EXPECT_EQ(item->status, 1);
    EXPECT_EQ(item->ext, ".png");
    EXPECT_EQ(item->width, 0);
    EXPECT_FALSE(item->path);
    auto kept = keepFileOf(picture);
    // The size is the picture's own, not the one claimed beside it.
    EXPECT_EQ(kept.width, 12);
    EXPECT_EQ(kept.height, 8);
    EXPECT_EQ(kept.path, "7_1418000000.png");
    EXPECT_EQ(kit::readFile(kit::Directories::documents() / "image" / "7_1418000000.png"), png);

    // Files of another kind: the message is dropped. Unsafe or unexpected extensions, or
    // none: the message is kept failed, with nothing to keep of its file. Bytes that are no
    // picture and a buffer that is no Base64 text: the file is refused. No file is written
    // anywhere.
    for (auto [key, value] : std::vector<std::pair<std::string, json>> { { "type", "video" }, { "type", "" } }) {
        json bad = picture;
        bad[key] = value;
        EXPECT_FALSE(ChatWireMessage::readReceived(bad)) << key << "=" << value;
    }
    for (json ext : { json(".sh"), json(".amr"), json(".PNG"), json(nullptr) }) {
        json bad = picture;
        bad["ext"] = ext;
        auto failed = ChatWireMessage::readReceived(bad);
        ASSERT_TRUE(failed) << ext;
        EXPECT_EQ(failed->status, 2) << ext;
        EXPECT_FALSE(failed->path) << ext;
    }
    for (json buffer : { json(kit::Digest::base64Encode("<html>not found</html>")),
             json(kit::Digest::base64Encode("\x89PNG\r\n\x1a\n-bytes")),
             json(kit::Digest::base64Encode(png.substr(0, png.size() / 2))), json("not Base64 at all!"), json(12) }) {
        json bad = picture;
        bad["buffer"] = buffer;
        EXPECT_FALSE(keepFileOf(bad).path) << buffer;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::recursive_directory_iterator(home()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);

    // A voice whose name fails is kept failed, one whose AMR holds no whole frame refused.
    json voice = { { "fromid", "7" }, { "time", "1418000002" }, { "buffer", "IyFBTVIK" }, { "type", "audio" },
        { "ext", ".wav" } };
    ASSERT_TRUE(ChatWireMessage::readReceived(voice));
    EXPECT_EQ(ChatWireMessage::readReceived(voice)->status, 2);
    voice["ext"] = ".amr";
    EXPECT_FALSE(keepFileOf(voice).path);
    std::size_t voices = 0;
    std::error_code noFolder;
    for ([[maybe_unused]] auto& entry :
        std::filesystem::directory_iterator(kit::Directories::documents() / "audio", noFolder))
        ++voices;
    EXPECT_EQ(voices, 0u);

    // A JPEG's size is read from its header too, also for a picture claimed huge.
    auto jpeg = kit::Image::withColor(kit::Color::rgb(0.5, 0.5, 0.5), { 37, 21 })->jpegData(0.8);
    ASSERT_TRUE(jpeg);
    json photo = { { "fromid", "7" }, { "time", "1418000005" },
        { "buffer", kit::Digest::base64Encode(std::string(jpeg->begin(), jpeg->end())) }, { "type", "image" },
        { "ext", ".png" }, { "width", 100000 }, { "height", 100000 } };
    auto seen = keepFileOf(photo);
    ASSERT_TRUE(seen.path);
    EXPECT_EQ(seen.width, 37);
    EXPECT_EQ(seen.height, 21);
    std::filesystem::remove(kit::Directories::documents() / "image" / *seen.path);

    // A second file of one sender in one second, from the channel or among a login's
    // offline messages, gets a name of its own and leaves the first file as it was.
    EXPECT_EQ(keepFileOf(picture).path, "7_1418000000_2.png");
    const std::string third = pngBytes(kit::Color::rgb(0.9, 0.2, 0.1));
    picture["buffer"] = kit::Digest::base64Encode(third);
    EXPECT_EQ(keepFileOf(picture).path, "7_1418000000_3.png");
    EXPECT_EQ(kit::readFile(kit::Directories::documents() / "image" / "7_1418000000.png"), png);
    EXPECT_EQ(kit::readFile(kit::Directories::documents() / "image" / "7_1418000000_3.png"), third);

    // A text is trimmed at both ends.
    auto text = ChatWireMessage::readReceived(
        { { "fromid", "7" }, { "time", "1418000001" }, { "message", " \n\t你好 world\xE3\x80\x80\r\n" } });
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, 0);
    EXPECT_EQ(text->message, "你好 world");
    EXPECT_FALSE(text->path);
    // Ids and times that are whole numbers in the JSON read as their digits.
    auto numbers = ChatWireMessage::readReceived({ { "fromid", 7 }, { "time", 1418000004 }, { "message", "hi" } });
    ASSERT_TRUE(numbers);
    EXPECT_EQ(numbers->uid, "7");
    EXPECT_EQ(numbers->time, "1418000004");

    auto sender = ChatWireMessage::senderOf(picture);
    EXPECT_EQ(sender->uid, "7");
    EXPECT_EQ(sender->nickname, "trinity");
}

// A message of any kind whose sender id or time is not decimal digits belongs to no
// conversation: it is dropped, and nothing of it is written.
TEST_F(ChatWireMessageTest, AMessageWithoutAUsableSenderOrTimeIsDropped)
{
    const json text = { { "fromid", "7" }, { "time", "1418000000" }, { "message", "hi" } };
    const json picture = { { "fromid", "7" }, { "time", "1418000000" },
        { "buffer", kit::Digest::base64Encode(pngBytes(kit::Color::rgb(0.1, 0.2, 0.9))) }, { "type", "image" },
        { "ext", ".png" } };
    ASSERT_TRUE(ChatWireMessage::readReceived(text));
    const std::vector<std::pair<std::string, json>> bad = {
        { "fromid", "" },
        { "fromid", "../x" },
        { "fromid", "a/b" },
        { "fromid", "." },
        { "fromid", "-7" },
        { "fromid", std::string(21, '7') },
        { "fromid", nullptr },
        { "fromid", 7.5 },
        { "time", "" },
        { "time", "../../1" },
        { "time", "14180x" },
        { "time", "1418000000.5" },
        { "time", json::array() },
    };
    for (auto const& [key, value] : bad) {
        for (json message : { text, picture }) {
            message[key] = value;
            EXPECT_FALSE(ChatWireMessage::readReceived(message)) << message.dump().substr(0, 80);
        }
    }
    for (json message : { text, picture }) {
        message.erase("fromid");
        EXPECT_FALSE(ChatWireMessage::readReceived(message));
    }
    EXPECT_FALSE(ChatWireMessage::readReceived(json::array({ text })));
    EXPECT_FALSE(std::filesystem::exists(kit::Directories::documents() / "image"));
}
}
}
