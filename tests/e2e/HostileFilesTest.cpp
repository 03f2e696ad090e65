// The client against hostile files. A peer sends them on the channel: another account of
// the sample community signs in to its message server, as a second phone would, and sends
// picture bombs (a few kilobytes of PNG that declare 25 megapixels) to the signed-in person.
// The client refuses each one without decoding it, stays responsive, and loses nothing of
// what follows. Files the peer sends while the person is away arrive with the sign-in and
// leave the same rows as the same files sent while the person is there. And the home holds
// them: the program starts on a database, or companions of it, that are not regular files
// within their bound.

#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/SQLManager/DBManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Model/Message/MessageItem.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/graphics/Image.h"
#include "kit/net/SocketIOClient.h"
#include "kit/ui/Button.h"
#include "support/ChildProcess.h"
#include "support/OddFiles.h"
#include "support/ToneWav.h"

#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace zun::test {
namespace {

using json = nlohmann::json;

// The second sample account, which answers nothing by itself.
constexpr const char* kPeerUid = "10002";
constexpr int kBombs = 20;

// A PNG of 5000 x 5000 pixels of one colour: about 73 KB that decode into 100 MB.
const std::string& pictureBomb()
{
    static const std::string bytes = [] {
        auto image = kit::Image::createPixels(5000, 5000);
        auto* pixels = image->mutablePixels();
        for (int y = 0; y < 5000; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * image->bytesPerRow());
            std::fill(row, row + 5000, 0xffc03050u);
        }
        auto png = image->pngData();
        return png ? std::string(png->begin(), png->end()) : std::string();
    }();
    return bytes;
}

// The peer's phone: a bare channel client, signed in to the community's message server.
class PeerPhone : public kit::SocketIOClientDelegate {
public:
    void socketIODidConnect(kit::SocketIOClient&) override { connected = true; }
    bool connected = false;
};

class HostileFilesTest : public ShellFixture {
protected:
    bool signIn()
    {
        LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
        return runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 30);
    }
    void TearDown() override
    {
        if (m_peer)
            m_peer->disconnectForced();
        ShellFixture::TearDown();
    }
    void connectPeer()
    {
        m_peer = kit::SocketIOClient::create();
        m_peer->setDelegate(m_phone);
        m_peer->connect("127.0.0.1", community().port());
        ASSERT_TRUE(runUntil([&] { return m_phone->connected; }, 20));
        m_peer->sendEvent(
            "login", json::array({ { { "userid", kPeerUid }, { "username", "小祖同学" }, { "devicetype", "1" } } }));
        ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10002")") == 1; }, 20));
    }
    void peerSends(const std::string& event, json message)
    {
        message.update({ { "fromid", kPeerUid }, { "from", "小祖同学" }, { "toid", kUid }, { "to", "祖诺玩家" } });
        m_peer->sendEvent(event, json::array({ message }));
    }

    std::shared_ptr<kit::SocketIOClient> m_peer;
    std::shared_ptr<PeerPhone> m_phone = std::make_shared<PeerPhone>();
};

// Twenty picture bombs arrive, then a line of text: a tap meanwhile opens the message list,
// every bomb ends refused with the failed mark and no file, and the text after them is
// stored after them.
TEST_F(HostileFilesTest, PictureBombsAreRefusedWithoutHoldingUpTheClient)
{
    ASSERT_FALSE(pictureBomb().empty());
    launch();
    auto home = visible<GameViewController>();
    ASSERT_TRUE(home);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") >= 1; }, 20))
        << "the channel did not sign in";
    connectPeer();

    const auto buffer = kit::Digest::base64Encode(pictureBomb());
    for (int i = 0; i < kBombs; ++i)
        peerSends("file",
            { { "time", std::to_string(1418000000 + i) }, { "type", "image" }, { "ext", ".png" }, { "width", 200 },
                { "height", 200 }, { "buffer", buffer } });
    // A NUL inside the text: the rest of it is kept.
    const std::string text("图片之后的一句话\0 and the rest", 38);
    peerSends("privateMsg", { { "time", "1418000100" }, { "message", text } });
    auto& app = Zun_Application::sharedApplication();
    ASSERT_TRUE(runUntil([&] { return !app.readAllMessageByUid(kPeerUid).empty(); }, 30)) << "nothing arrived";

    // A finger taps the message button while the pictures are handled.
    settle();
    ASSERT_TRUE(home->messageBtn());
    tap(*home->messageBtn());
    ASSERT_TRUE(runUntil([&] { return visible<MessageViewController>() != nullptr; }, 30));

    ASSERT_TRUE(runUntil(
        [&] {
            auto stored = app.readAllMessageByUid(kPeerUid);
            return stored.size() == kBombs + 1
                && std::ranges::none_of(stored, [](auto const& message) { return message->status == 1; });
        },
        60));
    auto stored = app.readAllMessageByUid(kPeerUid);
    for (int i = 0; i < kBombs; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i]->type, 1);
        EXPECT_EQ(stored[i]->time, std::to_string(1418000000 + i));
        EXPECT_EQ(stored[i]->status, 2);
        EXPECT_EQ(stored[i]->path.value_or(""), "");
        EXPECT_EQ(stored[i]->width, 0);
    }
    EXPECT_EQ(stored.back()->message, text);
    std::error_code noFolder;
    EXPECT_TRUE(std::filesystem::is_empty(kit::Directories::documents() / "image", noFolder) || noFolder);
}

// The peer holds the talk button for 5.6 seconds, so its phone counts 5, and sends the
// voice once more named as a recording: first while the person is away, then again while
// the person is there. The voices that arrive with the sign-in and those that arrive on
// the channel leave the same rows: the sender's 5 seconds, and a failed message for the
// misnamed voice.
TEST_F(HostileFilesTest, VoicesLeaveTheSameRowsWhetherTheyCameLiveOrWhileAway)
{
    const auto voice = recordedVoiceAmr(5.6);
    ASSERT_FALSE(voice.empty());
    launch();
    connectPeer();
    auto sendVoices = [&](int first) {
        for (const char* ext : { ".amr", ".wav" })
            peerSends("file",
                { { "time", std::to_string(1418000000 + first++) }, { "type", "audio" }, { "ext", ext },
                    { "duration", 5 }, { "buffer", kit::Digest::base64Encode(voice) } });
    };
    sendVoices(1);
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"file")") == 2; }, 20));
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") >= 1; }, 20))
        << "the channel did not sign in";
    sendVoices(3);
    // A line of text after them, which is stored once everything before it came.
    peerSends("privateMsg", { { "time", "1418000005" }, { "message", "end" } });

    auto& app = Zun_Application::sharedApplication();
    ASSERT_TRUE(runUntil(
        [&] {
            auto stored = app.readAllMessageByUid(kPeerUid);
            return !stored.empty() && stored.back()->message == "end"
                && std::ranges::none_of(stored, [](auto const& message) { return message->status == 1; });
        },
        60));
    std::vector<std::string> rows;
    for (auto const& message : app.readAllMessageByUid(kPeerUid))
        if (message->type == 2)
            rows.push_back(message->time.value_or("") + " " + std::to_string(message->type) + " "
                + std::to_string(message->status) + " " + std::to_string(message->duration));
    EXPECT_EQ(rows,
        (std::vector<std::string> { "1418000001 2 0 5", "1418000002 2 2 0", "1418000003 2 0 5", "1418000004 2 2 0" }));
}

class HostileHomeFilesTest : public Fixture, public testing::WithParamInterface<OddFile> {
protected:
    HostileHomeFilesTest() { m_useManualClock = false; }
};

// The program starts (as --screenshot starts it, without a display) with the kind of thing in
// the place of its database, then in the place of each of the database's companions beside a
// sound database: it does not wait on it, read it without end or take it for a full disk. It
// settles and ends, the thing is set aside, the rows that the sound database held are still
// there, and the database it leaves is a sound one that takes changes.
TEST_P(HostileHomeFilesTest, TheProgramStartsAndKeepsTheDatabasesRows)
{
    const OddFile& odd = GetParam();
    constexpr std::uint64_t kPastTheBound = (std::uint64_t(4) << 30) + 1;
    const char* program = std::getenv("ZUN_E2E_PROGRAM");
    struct Place {
        const char* name;
        std::vector<const char*> odd;
        bool rowsKept;
    } places[] = { { "database", { "Zun.db" }, false },
        { "companions", { "Zun.db-wal", "Zun.db-journal", "Zun.db-shm" }, true } };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        auto person = home() / place.name;
        auto documents = person / "Documents";
        std::filesystem::create_directories(documents);
        {
            DBManager earlier(documents / "Zun.db");
            ASSERT_TRUE(earlier.insertData(nlohmann::json { { "uid", "10002" }, { "message", "kept" } }, "MesgTab"));
        }
        for (const char* name : place.odd)
            ASSERT_TRUE(makeOddFile(documents / name, odd.kind, kPastTheBound)) << name;

        auto output = home() / (std::string(place.name) + ".log");
        ChildProcess start(
            { program && *program ? program : ZUN_PROGRAM, "--screenshot", (home() / "shot.png").string() },
            { "ZUN_HOME=" + person.string() }, { .withoutDisplay = true, .outputFile = output.string() });
        EXPECT_EQ(start.exitStatus(120), 0);
        auto log = kit::readFile(output).value_or("");
        EXPECT_EQ(log.find("cannot write Zun.db"), std::string::npos) << log;

        for (const char* name : place.odd) {
            std::error_code noFile;
            auto size = std::filesystem::file_size(documents / name, noFile);
            if (odd.kind == OddKind::Oversized)
                EXPECT_TRUE(noFile || size < kPastTheBound) << name << "\n" << log;
            else
                EXPECT_FALSE(isOddFile(documents / name, odd.kind)) << name << "\n" << log;
        }
        DBManager after(documents / "Zun.db");
        EXPECT_EQ(after.executeSqlWithResult("select message from MesgTab").size(), place.rowsKept ? 1u : 0u) << log;
        EXPECT_TRUE(after.insertData(nlohmann::json { { "uid", "10002" }, { "message", "new" } }, "MesgTab"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileHomeFilesTest, testing::ValuesIn(kOddFiles), [](const testing::TestParamInfo<OddFile>& odd) {
        std::string name;
        for (char c : std::string(odd.param.name))
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        return name;
    });

}
}
