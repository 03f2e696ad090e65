// The message inbox, the real-time channel's delegate: a received message is stored with
// its picture or voice file, goes to the open chat with its sender when that chat appeared
// last, counts on another chat's back button or updates the conversation list, raises the
// unread flag and sounds the alert, also with no screen shown at all; a delivery result
// updates the stored message and its chat.

#include "BaseTestSupport.h"

#include "Common/AudioManager.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/ChatWireMessage.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/VoiceFileConverter.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/graphics/Image.h"
#include "kit/media/SystemSound.h"
#include "kit/ui/Button.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace zun {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class CountingChat : public ChatViewController {
public:
    static std::shared_ptr<CountingChat> create(std::string uid)
    {
        auto chat = std::shared_ptr<CountingChat>(new CountingChat());
        chat->setUid(std::move(uid));
        return chat;
    }
    void viewDidLoad() override
    {
        ChatViewController::viewDidLoad();
        addNavBarReturnButton();
    }
    void updateTable() override
    {
        ++updates;
        ChatViewController::updateTable();
    }
    int updates = 0;
};

class CountingList : public MessageViewController {
public:
    static std::shared_ptr<CountingList> create() { return std::shared_ptr<CountingList>(new CountingList()); }
    void updateMessageList() override { ++updates; }
    int updates = 0;
};

const std::vector<std::uint32_t> kAlert { kit::SystemSound::kVibrate, kit::SystemSound::kSMSReceived };

json textMessage(const std::string& from, const std::string& time, const std::string& text)
{
    return { { "fromid", from }, { "from", "user " + from }, { "time", time }, { "message", text }, { "toid", "7" } };
}

json fileMessage(const std::string& from, const std::string& time, const std::string& type, const std::string& ext,
    const std::string& bytes)
{
    return { { "fromid", from }, { "from", "user " + from }, { "time", time }, { "type", type }, { "ext", ext },
        { "buffer", kit::Digest::base64Encode(bytes) }, { "width", "40" }, { "height", 30 }, { "duration", "3" } };
}

std::string pngBytes(const kit::Color& color)
{
    auto png = kit::Image::withColor(color, { 40, 30 })->pngData();
    return std::string(png->begin(), png->end());
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A real AMR voice: a second of a falling tone at 8 kHz, encoded as the phone sends it.
std::string amrBytes(const fs::path& scratch)
{
    std::string wav = "RIFF";
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xFF));
        wav.push_back(static_cast<char>(v >> 8));
    };
    const std::uint32_t samples = 8000;
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    wav += "data";
    put32(samples * 2);
    for (std::uint32_t n = 0; n < samples; ++n)
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(n * (0.3 - n * 1e-5)))));
    auto wavPath = scratch / "tone.wav";
    auto amrPath = scratch / "tone.amr";
    std::ofstream(wavPath, std::ios::binary) << wav;
    EXPECT_TRUE(VoiceFileConverter::convertWavToAmr(wavPath, amrPath));
    return readAll(amrPath);
}

class MessageRoutingTest : public test::BaseScreenFixture {
protected:
    void SetUp() override
    {
        BaseScreenFixture::SetUp();
        signIn("7");
    }
    // What the channel does with a received message: it hands it to its delegate.
    static void receive(const json& message)
    {
        auto delegate = SocketIOManager::sharedManager().delegate();
        ASSERT_TRUE(delegate);
        delegate->SocketIOManagerDidReceiveMessage(message);
    }
    static std::vector<std::shared_ptr<MessageItem>> stored(const std::string& uid)
    {
        return MessageManager::sharedInstance().readAllMessageByUid(uid);
    }
    // Waits until the files of the partner's received messages, kept off the main
    // thread, have ended.
    bool filesEnded(const std::string& uid)
    {
        return runUntil(
            [&] { return std::ranges::none_of(stored(uid), [](auto const& item) { return item->status == 1; }); });
    }
    static fs::path imageDir() { return kit::Directories::documents() / "image"; }
    static fs::path audioDir() { return kit::Directories::documents() / "audio"; }
    static std::size_t filesIn(const fs::path& dir)
    {
        std::error_code error;
        std::size_t count = 0;
        for (auto it = fs::directory_iterator(dir, error); !error && it != fs::directory_iterator(); ++it)
            ++count;
        return count;
    }
};

TEST_F(MessageRoutingTest, ReceivedMessageGoesWhereTheShownScreenWantsIt)
{
    enum class Shown { ChatWithSender, OtherChat, ConversationList, OtherScreen };
    struct Case {
        const char* name;
        Shown shown;
        bool messagePush;
        bool flagRaised;
        bool alert;
    } cases[] = {
        // First as a new partner, whose recount finds the new message unread.
        { "chat with the sender", Shown::ChatWithSender, true, false, false },
        { "another chat", Shown::OtherChat, true, true, true },
        { "conversation list", Shown::ConversationList, true, true, true },
        { "any other screen", Shown::OtherScreen, true, true, true },
        { "any other screen, alerts off", Shown::OtherScreen, false, true, false },
        { "another chat, alerts off", Shown::OtherChat, false, true, false },
        // Now a known partner with unread messages from the cases before.
        { "chat with the sender again", Shown::ChatWithSender, true, false, false },
        { "chat with the sender, alerts off", Shown::ChatWithSender, false, false, false },
    };
    int raised = 0;
    auto observation = app().receiveRemoteNotObservable().observe([&](bool, bool now) { raised += now ? 1 : 0; });
    int time = 1418000100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app().setReceiveRemoteNot(false);
        app().setMessagePush(c.messagePush);
        raised = 0;
        kit::SystemSound::reset();
        auto chat = CountingChat::create(c.shown == Shown::ChatWithSender ? "0009" : "5");
        auto list = CountingList::create();
        std::shared_ptr<BaseViewController> screen;
        if (c.shown == Shown::ChatWithSender || c.shown == Shown::OtherChat)
            screen = chat;
        else if (c.shown == Shown::ConversationList)
            screen = list;
        else
            screen = BaseViewController::create();
        showTabs({ BaseViewController::create() });
        tab(0)->pushViewController(screen, false);

        std::string stamp = std::to_string(++time);
        receive(textMessage("9", stamp, " \t你好\n"));
        receive(textMessage("9", std::to_string(++time), "再见"));

        auto items = stored("9");
        ASSERT_GE(items.size(), 2u);
        auto item = items[items.size() - 2];
        EXPECT_EQ(item->message, "你好");
        EXPECT_EQ(item->time, stamp);
        EXPECT_EQ(item->messagefrom, 0);
        // The open chat with the sender draws the message, which reads it.
        EXPECT_EQ(item->isRead, c.shown == Shown::ChatWithSender ? 0 : 1);
        EXPECT_EQ(item->type, 0);
        ASSERT_FALSE(app().messageList().empty());
        EXPECT_EQ(app().messageList().front()->uid, "9");

        EXPECT_EQ(chat->messageList().size(), c.shown == Shown::ChatWithSender ? 2u : 0u);
        EXPECT_EQ(chat->updates, c.shown == Shown::ChatWithSender ? 2 : 0);
        if (c.shown == Shown::OtherChat) {
            EXPECT_EQ(chat->returnBtn()->titleForState(kit::ControlState::Normal), "(2)");
            EXPECT_EQ(chat->returnBtn()->tag(), 2);
        }
        // The list also updates once as it appears.
        EXPECT_EQ(list->updates, c.shown == Shown::ConversationList ? 3 : 0);
        // A message shown at once in its chat never raises the flag, not even for a moment
        // inside the store's recount; every other route leaves it raised.
        EXPECT_EQ(app().receiveRemoteNot(), c.flagRaised);
        EXPECT_EQ(raised > 0, c.flagRaised);
        if (c.shown == Shown::ChatWithSender) {
            EXPECT_EQ(chat->messageList().back()->message, "再见");
        }
        std::vector<std::uint32_t> sounds;
        if (c.alert)
            sounds = { kAlert[0], kAlert[1], kAlert[0], kAlert[1] };
        EXPECT_EQ(kit::SystemSound::played(), sounds);
    }
    app().receiveRemoteNotObservable().removeObserver(observation);
    // The partner was added once, however many messages came.
    EXPECT_EQ(app().messageList().size(), 1u);
}

TEST_F(MessageRoutingTest, PicturesAreKeptUnderCheckedNamesOfTheirOwn)
{
    showTabs({ BaseViewController::create() });
    std::string red = pngBytes(kit::Color::rgb255(255, 0, 0));
    std::string blue = pngBytes(kit::Color::rgb255(0, 0, 255));
    receive(fileMessage("9", "1418000200", "image", ".png", red));
    // The same sender in the same second: a name of its own, the first file kept.
    receive(fileMessage("9", "1418000200", "image", ".png", blue));
    ASSERT_TRUE(filesEnded("9"));
    auto items = stored("9");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->type, 1);
    EXPECT_EQ(items[0]->path, "9_1418000200.png");
    EXPECT_EQ(items[0]->width, 40);
    EXPECT_EQ(items[0]->height, 30);
    EXPECT_EQ(items[0]->message.value_or(""), "");
    EXPECT_EQ(items[1]->path, "9_1418000200_2.png");
    EXPECT_EQ(readAll(imageDir() / "9_1418000200.png"), red);
    EXPECT_EQ(readAll(imageDir() / "9_1418000200_2.png"), blue);
    auto decoded = kit::Image::fromFile(imageDir() / "9_1418000200_2.png");
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)->size(), (kit::Size { 40, 30 }));

    // Name parts from the peer that could point anywhere else keep no file. A sender id or
    // time that is no plain name leaves no message; an extension that is not a picture's
    // leaves one marked failed, as it does when the same file comes offline.
    struct Bad {
        const char* fromid;
        const char* time;
        const char* ext;
        bool keptAsFailed;
    } bad[] = {
        { "../9", "1418000201", ".png", false },
        { "9", "1418000201/..", ".png", false },
        { "9", "1418000202", "/../../x.png", true },
        { "9", "1418000203", ".sh", true },
        { "..", "1418000201", ".png", false },
    };
    std::size_t files = filesIn(imageDir());
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b.fromid) + b.time + b.ext);
        auto before = stored(b.fromid).size();
        receive(fileMessage(b.fromid, b.time, "image", b.ext, red));
        auto after = stored(b.fromid);
        ASSERT_EQ(after.size(), before + (b.keptAsFailed ? 1 : 0));
        if (b.keptAsFailed) {
            EXPECT_EQ(after.back()->status, 2);
            EXPECT_FALSE(after.back()->path.has_value() && !after.back()->path->empty());
        }
    }
    EXPECT_EQ(filesIn(imageDir()), files);
    EXPECT_FALSE(fs::exists(kit::Directories::documents() / "9"));
    EXPECT_FALSE(fs::exists(home() / "x.png"));
}

TEST_F(MessageRoutingTest, VoicesAreConvertedToPlayableFilesOrMarkedFailed)
{
    showTabs({ BaseViewController::create() });
    std::string amr = amrBytes(home());
    ASSERT_TRUE(amr.starts_with("#!AMR\n"));
    receive(fileMessage("9", "1418000300", "audio", ".amr", amr));
    receive(fileMessage("9", "1418000300", "audio", ".amr", amr));
    // Bytes that are no AMR cannot be converted: the message shows that its file failed.
    receive(fileMessage("9", "1418000301", "audio", ".amr", "not a voice"));
    ASSERT_TRUE(filesEnded("9"));
    auto items = stored("9");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->type, 2);
    // The length is the voice's own second, not the three claimed beside it.
    EXPECT_EQ(items[0]->duration, 1);
    EXPECT_EQ(items[0]->path, "9_1418000300.wav");
    EXPECT_EQ(items[1]->path, "9_1418000300_2.wav");
    EXPECT_EQ(items[2]->status, 2);
    EXPECT_EQ(items[2]->path.value_or(""), "");
    for (const char* name : { "9_1418000300.wav", "9_1418000300_2.wav" }) {
        SCOPED_TRACE(name);
        std::string wav = readAll(audioDir() / name);
        ASSERT_GT(wav.size(), 44u + 8000);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 4), "WAVE");
    }
    // Only the playable files are left: no AMR and no file of the failed voice.
    EXPECT_EQ(filesIn(audioDir()), 2u);
}

TEST_F(MessageRoutingTest, DeliveryResultUpdatesTheStoredMessageAndItsOpenChat)
{
    auto chat = CountingChat::create("9");
    showTabs({ chat });
    for (const char* time : { "1418000400", "1418000401" }) {
        auto sent = std::make_shared<MessageItem>();
        sent->uid = "9";
        sent->time = time;
        sent->messagefrom = 1;
        sent->status = 1;
        app().insertMessageItem(sent);
    }
    auto delegate = SocketIOManager::sharedManager().delegate();
    ASSERT_TRUE(delegate);
    delegate->SocketIOManagerDidSendMessage({ { "toid", "9" }, { "time", "1418000400" }, { "message", "hi" } });
    delegate->SocketIOManagerFailSendMessage(
        { { "toid", "9" }, { "time", "1418000401" }, { "buffer", "AAAA" }, { "type", "image" } });
    // A result for another partner changes only the store.
    delegate->SocketIOManagerDidSendMessage({ { "toid", "5" }, { "time", "1418000402" } });
    auto items = stored("9");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->status, 3);
    EXPECT_EQ(items[1]->status, 2);
    EXPECT_EQ(chat->updates, 2);
    EXPECT_TRUE(kit::SystemSound::played().empty());
}

TEST_F(MessageRoutingTest, InboxStoresAndAlertsWhileNoScreenShowsIt)
{
    // What the shell does at launch, before any screen appears.
    MessageInbox::sharedInbox().install();
    struct Case {
        const char* name;
        bool screenShownBefore; // a chat with the sender appeared, then went away
        bool messagePush;
    } cases[] = {
        { "no screen ever shown", false, true },
        { "no screen, alerts off", false, false },
        { "the chat with the sender is gone", true, true },
    };
    int time = 1418000500;
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app().setReceiveRemoteNot(false);
        app().setMessagePush(c.messagePush);
        kit::SystemSound::reset();
        if (c.screenShownBefore) {
            auto chat = CountingChat::create("9");
            showTabs({ chat });
            ASSERT_EQ(MessageInbox::sharedInbox().frontListener(), chat);
            // The screens go with their window; the inbox held its screen weakly.
            window->setRootViewController(nullptr);
            tabs.reset();
            chat.reset();
            EXPECT_FALSE(MessageInbox::sharedInbox().frontListener());
        }
        ASSERT_TRUE(MessageInbox::sharedInbox().isInstalled());
        std::string stamp = std::to_string(++time);
        receive(textMessage("9", stamp, "没人在看"));
        ++count;

        auto items = stored("9");
        ASSERT_EQ(items.size(), count);
        EXPECT_EQ(items.back()->message, "没人在看");
        EXPECT_EQ(items.back()->time, stamp);
        ASSERT_EQ(app().messageList().size(), 1u);
        EXPECT_EQ(app().messageList().front()->uid, "9");
        EXPECT_TRUE(app().receiveRemoteNot());
        std::vector<std::uint32_t> sounds;
        if (c.messagePush)
            sounds = kAlert;
        EXPECT_EQ(kit::SystemSound::played(), sounds);
    }

    // A delivery result with no screen shown still reaches the store.
    auto sent = std::make_shared<MessageItem>();
    sent->uid = "9";
    sent->time = "1418000600";
    sent->messagefrom = 1;
    sent->status = 1;
    app().insertMessageItem(sent);
    SocketIOManager::sharedManager().delegate()->SocketIOManagerDidSendMessage(
        { { "toid", "9" }, { "time", "1418000600" } });
    EXPECT_EQ(stored("9").back()->status, 3);
}

TEST_F(MessageRoutingTest, ScreenOperationsHandTheMessageToTheInbox)
{
    auto chat = CountingChat::create("9");
    showTabs({ chat });
    // The base screen keeps its channel operations; they reach the same routing.
    auto other = BaseViewController::create();
    other->SocketIOManagerDidReceiveMessage(textMessage("9", "1418000700", "经由旧入口"));
    ASSERT_EQ(chat->messageList().size(), 1u);
    EXPECT_EQ(chat->messageList().back()->message, "经由旧入口");
    EXPECT_FALSE(app().receiveRemoteNot());
    other->SocketIOManagerFailSendMessage({ { "toid", "9" }, { "time", "1418000700" } });
    EXPECT_EQ(chat->updates, 2);
}

}
}
