// The one way in for a received picture or voice, live (a message of the channel, handed
// to the inbox as the channel hands it) and offline (a login's stored messages, whose
// files are downloaded afterwards): every file is checked, measured and kept off the main
// thread with the same bounds, and stored on the main thread in the order the messages came.

#include "Common/SocketManager/ReceivedFile.h"
#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/VoiceFileConverter.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "support/ServerFixture.h"
#include "support/ToneWav.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A PNG of one colour; its pixels compress to almost nothing, whatever its size.
std::string pngOf(int width, int height)
{
    auto image = kit::Image::createPixels(width, height);
    auto* pixels = image->mutablePixels();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * image->bytesPerRow());
        for (int x = 0; x < width; ++x)
            row[x] = 0xff3050c0u;
    }
    auto png = image->pngData();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

std::string jpegOf(int width, int height)
{
    auto jpeg = kit::Image::withColor(kit::Color::rgb(0.5, 0.5, 0.5), { double(width), double(height) })->jpegData(0.8);
    return jpeg ? std::string(jpeg->begin(), jpeg->end()) : std::string();
}

// An AMR voice of `seconds` seconds as the phone sends it: a second of a 440 Hz tone
// encoded once, its frames repeated.
std::string amrOf(int seconds)
{
    static const std::string second = [] {
        auto wav = toneWav();
        auto wavPath = kit::Directories::tmp() / "second.wav";
        auto amrPath = kit::Directories::tmp() / "second.amr";
        std::ofstream(wavPath, std::ios::binary) << wav;
        EXPECT_TRUE(VoiceFileConverter::convertWavToAmr(wavPath, amrPath));
        auto amr = kit::readFile(amrPath).value_or("");
        fs::remove(wavPath);
        fs::remove(amrPath);
        return amr.substr(6);
    }();
    std::string file = "#!AMR\n";
    for (int i = 0; i < seconds; ++i)
        file += second;
    return file;
}

// An AMR voice of that many 20 ms frames, cut from the tone of amrOf.
std::string amrFrames(std::size_t frames)
{
    constexpr std::size_t kFrameBytes = 32;
    std::string second = amrOf(1).substr(6);
    std::string file = "#!AMR\n";
    while (frames > 0) {
        auto take = std::min(frames, second.size() / kFrameBytes);
        file += second.substr(0, take * kFrameBytes);
        frames -= take;
    }
    return file;
}

class ReceivedFileTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // A port nobody listens on: the channel's connection attempt fails quietly.
        kit::Settings::set("messageServerHost", "127.0.0.1:1");
        Zun_Application::resetSharedApplicationForTesting();
        LoginManager::sharedInstance().setLoginStatus(false);
        server().answerJSON(apiRoute("/User/getUserInfoByParamAPI"), R"({"code":1,"body":{"uid":"7"}})");
        server().answerJSON(apiRoute("/Other/saveObject"), R"({"code":1})");
    }
    void TearDown() override
    {
        SocketIOManager::sharedManager().disConnectSocket();
        ServerFixture::TearDown();
    }

    // Signs in as user 7 with the offline messages given (a JSON list of partners).
    void signInWith(const json& partners)
    {
        json answer = { { "code", 1 }, { "body", { { "uid", "7" }, { "nickname", "Ann" }, { "message", partners } } } };
        server().answerJSON(apiRoute("/Login/loginAPI"), answer.dump());
        LoginManager::sharedInstance().zunoLoginWithAccount("13800000000", "pw");
        ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }));
    }
    // What the channel does with a received message: it hands it to the inbox.
    static void receive(const json& message) { MessageInbox::sharedInbox().SocketIOManagerDidReceiveMessage(message); }
    // Waits until no stored message of the partner has its file still coming.
    bool filesEnded(const std::string& uid)
    {
        return runUntil(
            [&] {
                for (auto const& message : Zun_Application::sharedApplication().readAllMessageByUid(uid))
                    if (message->status == 1)
                        return false;
                return true;
            },
            60);
    }
    static std::vector<std::shared_ptr<MessageItem>> stored(const std::string& uid)
    {
        return Zun_Application::sharedApplication().readAllMessageByUid(uid);
    }

    // A received file as both ways in carry it.
    struct FileMessage {
        bool voice = false;
        json time;
        json ext; // null for none
        std::string bytes;
        json claims = json::object(); // what the sender says of the file's size or length
    };
    // The same files arrive offline, from partner 20 in the sign-in's answer (their bytes
    // served by the stand-in), and live, from 21 on the channel; returns once every file of
    // both has ended.
    void arriveBothWays(const std::vector<FileMessage>& files)
    {
        json offline = json::array();
        for (std::size_t i = 0; i < files.size(); ++i) {
            auto const& file = files[i];
            auto url = "/files/" + std::to_string(i);
            server().answer(url, StandInAnswer::text(file.bytes, "application/octet-stream"));
            json message = { { "type", file.voice ? 2 : 1 }, { "url", url }, { "time", file.time } };
            if (!file.ext.is_null())
                message["ext"] = file.ext;
            message.update(file.claims);
            offline.push_back(message);
        }
        signInWith(json::array({ { { "uid", "20" }, { "nickname", "Cy" }, { "msg", offline } } }));
        for (auto const& file : files) {
            json message = { { "fromid", "21" }, { "time", file.time }, { "type", file.voice ? "audio" : "image" },
                { "buffer", kit::Digest::base64Encode(file.bytes) } };
            if (!file.ext.is_null())
                message["ext"] = file.ext;
            message.update(file.claims);
            receive(message);
        }
        ASSERT_TRUE(filesEnded("20"));
        ASSERT_TRUE(filesEnded("21"));
    }
};

// Every kind of file, sound or not, with the claims beside it, live and offline alike: a
// file is kept with its measured size or length, or refused with the failed state, and
// what the peer or the server claims is never stored.
TEST_F(ReceivedFileTest, LiveAndOfflineFilesAreMeasuredAndBoundedAlike)
{
    struct Case {
        std::string name;
        bool voice;
        std::string bytes;
        json claims;
        bool kept;
        std::int32_t width, height, duration;
    };
    const std::vector<Case> cases = {
        { "picture", false, pngOf(200, 200), { { "width", 100000 }, { "height", 1 } }, true, 200, 200, 0 },
        { "tall claim", false, pngOf(200, 200), { { "width", 1 }, { "height", 100000 } }, true, 200, 200, 0 },
        { "negative claim", false, pngOf(200, 200), { { "width", -5 }, { "height", 0 } }, true, 200, 200, 0 },
        { "huge claim", false, pngOf(200, 200), { { "width", 2147483647 }, { "height", 3 } }, true, 200, 200, 0 },
        { "photo", false, jpegOf(37, 21), { { "width", "37" } }, true, 37, 21, 0 },
        // The largest picture the chat sends: one that fills the screen, in pixels.
        { "screen", false, pngOf(640, 1136), json::object(), true, 640, 1136, 0 },
        { "screen turned", false, pngOf(1136, 640), json::object(), true, 1136, 640, 0 },
        { "bomb", false, pngOf(5000, 5000), { { "width", 50 }, { "height", 50 } }, false, 0, 0, 0 },
        { "strip", false, pngOf(1137, 10), json::object(), false, 0, 0, 0 },
        { "not a picture", false, "<html>gone</html>", json::object(), false, 0, 0, 0 },
        { "voice", true, amrOf(1), { { "duration", 5 } }, true, 0, 0, 1 },
        { "longest voice", true, amrOf(60), { { "duration", 1 } }, true, 0, 0, 60 },
        { "too long", true, amrOf(62), { { "duration", 60 } }, false, 0, 0, 0 },
        { "half an hour", true, amrOf(1902), { { "duration", 5 } }, false, 0, 0, 0 },
        { "not a voice", true, "#!AMR\n", { { "duration", 5 } }, false, 0, 0, 0 },
    };
    ASSERT_GT(cases[13].bytes.size(), 3u * 1000 * 1000);

    json offline = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const& c = cases[i];
        auto url = "/files/" + std::to_string(i) + (c.voice ? ".amr" : ".png");
        server().answer(url, StandInAnswer::text(c.bytes, c.voice ? "audio/amr" : "image/png"));
        json message = { { "type", c.voice ? 2 : 1 }, { "url", url }, { "time", std::to_string(100 + i) },
            { "ext", c.voice ? ".amr" : ".png" } };
        message.update(c.claims);
        offline.push_back(message);
    }
    signInWith(json::array({ { { "uid", "20" }, { "nickname", "Cy" }, { "msg", offline } } }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const& c = cases[i];
        json message = { { "fromid", "21" }, { "from", "Di" }, { "time", std::to_string(100 + i) },
            { "type", c.voice ? "audio" : "image" }, { "ext", c.voice ? ".amr" : ".png" },
            { "buffer", kit::Digest::base64Encode(c.bytes) } };
        message.update(c.claims);
        receive(message);
    }
    ASSERT_TRUE(filesEnded("20"));
    ASSERT_TRUE(filesEnded("21"));

    for (std::string uid : { "20", "21" }) {
        auto rows = stored(uid);
        ASSERT_EQ(rows.size(), cases.size()) << uid;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            auto const& c = cases[i];
            auto const& row = *rows[i];
            SCOPED_TRACE(uid + " " + c.name);
            EXPECT_EQ(row.time, std::to_string(100 + i));
            EXPECT_EQ(row.status, c.kept ? 0 : 2);
            EXPECT_EQ(row.width, c.width);
            EXPECT_EQ(row.height, c.height);
            EXPECT_EQ(row.duration, c.duration);
            if (!c.kept) {
                EXPECT_EQ(row.path.value_or(""), "");
                continue;
            }
            auto suffix = "_" + std::to_string(100 + i) + (c.voice ? ".wav" : ".png");
            ASSERT_EQ(row.path, uid + suffix);
            if (c.voice)
                EXPECT_GT(fs::file_size(AudioManager::getAudioPathWithName(*row.path)), 8000u * c.duration);
            else
                EXPECT_EQ(kit::readFile(CustomTools::getImagePathWithName(*row.path)), c.bytes);
        }
    }
    // Nothing of a refused file is left anywhere: only the kept ones are in the folders.
    std::size_t keptFiles = 0;
    for (auto const& c : cases)
        keptFiles += c.kept ? 2 : 0;
    std::size_t files = 0;
    for (auto const& folder : { kit::Directories::documents() / "image", kit::Directories::documents() / "audio" })
        for ([[maybe_unused]] auto const& entry : fs::directory_iterator(folder))
            ++files;
    EXPECT_EQ(files, keptFiles);
    EXPECT_TRUE(fs::is_empty(kit::Directories::tmp()));
}

// The sender counts the whole seconds the button was held, and its recording is up to a
// second longer; the receiver keeps that count when the frames bear it out, so that both
// sides show the same number, and otherwise stores the frames' whole seconds, rounded
// down as the sender counts. Live and offline alike.
TEST_F(ReceivedFileTest, AVoiceKeepsItsSendersCountWhenTheFramesBearItOut)
{
    struct Case {
        std::string name;
        json claim; // null for none
        std::string voice;
        std::int32_t stored;
    };
    const std::vector<Case> cases = {
        { "held 5.6 s, counted 5", 5, amrFrames(280), 5 },
        { "held 5.2 s, counted 5", 5, amrFrames(260), 5 },
        { "a second more than counted", 5, amrFrames(300), 5 },
        { "a second less than counted", 6, amrFrames(250), 6 },
        { "more than a second less", 6, amrFrames(249), 4 },
        { "more than a second more", 3, amrFrames(280), 5 },
        { "no claim", nullptr, amrFrames(280), 5 },
        { "claim of 0", 0, amrFrames(99), 1 },
        { "negative claim", -5, amrFrames(100), 2 },
        { "huge claim", 99999999999LL, amrFrames(280), 5 },
        { "claim as text", "5", amrFrames(280), 5 },
        { "a few frames", nullptr, amrFrames(20), 1 },
        { "longest, counted", 60, amrFrames(3040), 60 },
        { "the sender's own recording", 5, recordedVoiceAmr(5.6), 5 },
    };
    std::vector<FileMessage> files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto const& c = cases[i];
        files.push_back({ true, std::to_string(100 + i), ".amr", c.voice,
            c.claim.is_null() ? json::object() : json { { "duration", c.claim } } });
    }
    ASSERT_NO_FATAL_FAILURE(arriveBothWays(files));
    for (std::string uid : { "20", "21" }) {
        auto rows = stored(uid);
        ASSERT_EQ(rows.size(), cases.size()) << uid;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(uid + " " + cases[i].name);
            EXPECT_EQ(rows[i]->status, 0);
            EXPECT_EQ(rows[i]->duration, cases[i].stored);
        }
    }
}

// One rule for a received file, whichever way it came: the same file messages, handed to
// the inbox as the channel hands them and among a login's offline messages, leave the
// same rows. A file whose extension is not the one of its kind is stored failed, with no
// file; a message whose time names no file is stored by nobody.
TEST_F(ReceivedFileTest, TheSameFileMessagesLeaveTheSameRowsLiveAndOffline)
{
    const std::string picture = pngOf(30, 20);
    const std::string voice = amrOf(2);
    const json claimed = { { "duration", 2 } };
    ASSERT_NO_FATAL_FAILURE(arriveBothWays({
        { false, "101", ".png", picture },
        { true, "102", ".amr", voice, claimed },
        { true, "103", ".wav", voice, claimed }, // named as a recording
        { false, "104", ".amr", picture }, // a picture named as a voice
        { true, "105", ".png", voice, claimed }, // a voice named as a picture
        { false, "106", ".sh", picture },
        { false, "107", nullptr, picture }, // no extension
        { false, "../108", ".png", picture }, // a time that leaves the folder
        { true, "1O9", ".amr", voice, claimed }, // a time of letters
        { true, "110", ".amr", voice, claimed },
    }));

    // Each row as time, kind, state, file (without the sender's id) and measures.
    auto rowsOf = [](const std::string& uid) {
        std::vector<std::string> rows;
        for (auto const& row : stored(uid)) {
            auto path = row->path.value_or("");
            if (path.starts_with(uid + "_"))
                path.erase(0, uid.size());
            rows.push_back(row->time.value_or("") + " " + std::to_string(row->type) + " " + std::to_string(row->status)
                + " " + path + " " + std::to_string(row->width) + "x" + std::to_string(row->height) + " "
                + std::to_string(row->duration));
        }
        return rows;
    };
    const std::vector<std::string> expected = {
        "101 1 0 _101.png 30x20 0",
        "102 2 0 _102.wav 0x0 2",
        "103 2 2  0x0 0",
        "104 1 2  0x0 0",
        "105 2 2  0x0 0",
        "106 1 2  0x0 0",
        "107 1 2  0x0 0",
        "110 2 0 _110.wav 0x0 2",
    };
    EXPECT_EQ(rowsOf("21"), expected) << "live";
    EXPECT_EQ(rowsOf("20"), expected) << "offline";
    // Offline, only the files of the kept messages were fetched.
    std::vector<std::string> fetched;
    for (auto const& request : server().requests())
        if (request.path.starts_with("/files/"))
            fetched.push_back(request.path);
    EXPECT_EQ(fetched, (std::vector<std::string> { "/files/0", "/files/1", "/files/9" }));
    std::size_t files = 0;
    for (auto const& folder : { kit::Directories::documents() / "image", kit::Directories::documents() / "audio" })
        for ([[maybe_unused]] auto const& entry : fs::directory_iterator(folder))
            ++files;
    EXPECT_EQ(files, 6u) << "a picture and two voices of each way in";
}

// The inbox's listener in front, recording what it hears and when.
class Listener : public MessageInboxListener {
public:
    void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool) override
    {
        heard.push_back("message " + message->time.value_or("") + " " + std::to_string(message->status));
    }
    void messageInboxDidUpdateFile(const MessageItem& message) override
    {
        heard.push_back("file " + message.time.value_or("") + " " + std::to_string(message.status));
    }
    std::vector<std::string> heard;
};

// A live file is not checked on the main thread: the message is stored and shown at once
// with its file coming, and the file's end follows. Messages are stored in the order they
// came and the files end in that order, a large voice before a small picture behind it.
TEST_F(ReceivedFileTest, LiveFilesEndOffTheMainThreadInTheOrderTheyCame)
{
    signInWith(json::array());
    auto listener = std::make_shared<Listener>();
    MessageInbox::sharedInbox().setFrontListener(listener);
    auto file = [](const std::string& time, bool voice, const std::string& bytes) {
        return json { { "fromid", "21" }, { "time", time }, { "type", voice ? "audio" : "image" },
            { "ext", voice ? ".amr" : ".png" }, { "buffer", kit::Digest::base64Encode(bytes) } };
    };
    receive(file("101", true, amrOf(60)));
    receive(file("102", false, pngOf(20, 10)));
    receive({ { "fromid", "21" }, { "time", "103" }, { "message", "after them" } });
    receive(file("104", false, pngOf(5000, 5000)));
    // Nothing of the files was done yet: every message is stored, its file coming.
    std::vector<std::string> rows;
    for (auto const& row : stored("21"))
        rows.push_back(row->time.value_or("") + " " + std::to_string(row->status));
    EXPECT_EQ(rows, (std::vector<std::string> { "101 1", "102 1", "103 0", "104 1" }));
    EXPECT_EQ(listener->heard,
        (std::vector<std::string> { "message 101 1", "message 102 1", "message 103 0", "message 104 1" }));

    ASSERT_TRUE(filesEnded("21"));
    EXPECT_EQ(listener->heard,
        (std::vector<std::string> { "message 101 1", "message 102 1", "message 103 0", "message 104 1", "file 101 0",
            "file 102 0", "file 104 2" }));
    rows.clear();
    for (auto const& row : stored("21"))
        rows.push_back(row->time.value_or("") + " " + std::to_string(row->status) + " " + row->path.value_or("") + " "
            + std::to_string(row->duration) + " " + std::to_string(row->width));
    EXPECT_EQ(rows,
        (std::vector<std::string> { "101 0 21_101.wav 60 0", "102 0 21_102.png 0 20", "103 0  0 0", "104 2  0 0" }));
    // The cached messages that the chat shows took the same ends.
    auto cached = Zun_Application::sharedApplication().messageDict().at("21");
    ASSERT_EQ(cached.size(), 4u);
    EXPECT_EQ(cached[0]->duration, 60);
    EXPECT_EQ(cached[1]->width, 20);
    EXPECT_EQ(cached[3]->status, 2);
}

}
}
