// Two clients against the real socket.io 0.9 server: the app (user 42, through its
// channel and message inbox) and a partner (user 7, a bare socket.io client). Text,
// pictures and voice go both ways with acknowledgements, a long conversation pages in
// from the store with its read state, and a message sent while the channel is down fails
// and is resent once it is back.

#include "AmrProbe.h"
#include "ChatTestSupport.h"

#include "Common/AudioManager.h"
#include "Common/CustomTools.h"
#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "View/chatView/ChatNewView.h"
#include "View/chatView/ChatNewsCell.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/media/AudioFileWriter.h"
#include "kit/net/Reachability.h"
#include "kit/net/SocketIOClient.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "peers/PeerServer.h"

#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The partner's side: every event it receives.
class Partner : public kit::SocketIOClientDelegate {
public:
    void didReceiveEvent(kit::SocketIOClient&, const std::string& name, const json& args) override
    {
        events.emplace_back(name, args.empty() ? json() : args[0]);
    }
    std::vector<std::pair<std::string, json>> events;
};

class ChatPeerTest : public ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        m_server = std::make_unique<PeerServer>(PeerServer::Options { .version = "0.9", .heartbeat = 1 });
        ASSERT_TRUE(m_server->start()) << "the socket.io peers are missing: run scripts/setup";
        kit::Settings::set("messageServerHost", m_server->hostAndPort());
        kit::Reachability::shared().reset();
        kit::Reachability::shared().setProbe([] { return int(kit::Reachability::kViaWiFi); });
        channel().resetForTesting();
        MessageInbox::sharedInbox().install();
        channel().connectSocket();
        ASSERT_TRUE(runUntil([] { return channel().isConnected(); }));
        ASSERT_TRUE(runUntil([&] { return m_server->count("login") == 1; }));

        m_client = kit::SocketIOClient::create();
        m_client->setDelegate(m_partner);
        m_client->connect("127.0.0.1", m_server->port());
        m_client->sendEvent(
            "login", json::array({ { { "userid", "7" }, { "username", "小明" }, { "devicetype", "1" } } }));
        ASSERT_TRUE(runUntil([&] { return m_server->count("login") == 2; }));
    }
    void TearDown() override
    {
        if (m_client)
            m_client->disconnectForced();
        channel().resetForTesting();
        kit::Reachability::shared().reset();
        ChatFixture::TearDown();
        m_server.reset();
    }

    static SocketIOManager& channel() { return SocketIOManager::sharedManager(); }

    // The partner sends a message to user 42.
    void partnerSends(json message)
    {
        message["fromid"] = "7";
        message["from"] = "小明";
        message["toid"] = "42";
        message["to"] = "neo";
        std::string event = message.contains("buffer") ? "file" : "privateMsg";
        m_client->sendEvent(event, json::array({ message }), [](const json&) {});
    }
    // The next event the partner receives.
    std::pair<std::string, json> partnerReceives()
    {
        std::size_t before = m_seen;
        EXPECT_TRUE(runUntil([&] { return m_partner->events.size() > before; }));
        if (m_partner->events.size() <= before)
            return {};
        m_seen = before + 1;
        return m_partner->events[before];
    }
    static std::shared_ptr<ChatNewsCell> row(ChatViewController& chat, int index)
    {
        return std::dynamic_pointer_cast<ChatNewsCell>(chat.baseTableView()->cellForRowAtIndexPath({ 0, index }));
    }

    std::unique_ptr<PeerServer> m_server;
    std::shared_ptr<kit::SocketIOClient> m_client;
    std::shared_ptr<Partner> m_partner = std::make_shared<Partner>();
    std::size_t m_seen = 0;
};

TEST_F(ChatPeerTest, TextPictureAndVoiceGoBothWaysWithAcknowledgements)
{
    auto chat = openChat("7");
    auto& list = chat->messageList();

    // Text out: trimmed, acknowledged, shown as sent.
    chat->sendMessage("  你好 \xF0\x9F\x98\x80\n");
    auto [event, text] = partnerReceives();
    EXPECT_EQ(event, "privateMsg");
    EXPECT_EQ(text["message"], "你好 \xF0\x9F\x98\x80");
    EXPECT_EQ(text["fromid"], "42");
    EXPECT_EQ(text["from"], "neo");
    EXPECT_EQ(text["to"], "小明");
    EXPECT_EQ(text["toid"], "7");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(runUntil([&] { return list[0]->status == 3; }));

    // Text in: shown at once and read, since its row is drawn.
    partnerSends({ { "time", "1418000100" }, { "message", "回来了" } });
    ASSERT_TRUE(runUntil([&] { return list.size() == 2; }));
    EXPECT_EQ(list[1]->message, "回来了");
    EXPECT_EQ(list[1]->messagefrom, 0);
    EXPECT_EQ(list[1]->isRead, 0);
    EXPECT_TRUE(findText("回来了"));
    EXPECT_FALSE(Zun_Application::sharedApplication().receiveRemoteNot());

    // Picture out: its JPEG on the wire, its PNG copy named by the user id.
    advance(1);
    chat->sendImage(kit::Image::withColor(kit::Color::rgb255(200, 30, 30), { 120, 60 }));
    auto [pictureEvent, picture] = partnerReceives();
    EXPECT_EQ(pictureEvent, "file");
    EXPECT_EQ(picture["type"], "image");
    EXPECT_EQ(picture["ext"], ".png");
    EXPECT_EQ(picture["width"], 120);
    EXPECT_EQ(picture["height"], 60);
    auto jpeg = kit::Digest::base64Decode(picture["buffer"].get<std::string>());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(picture["size"], jpeg->size());
    auto decoded = kit::Image::fromData({ reinterpret_cast<const std::uint8_t*>(jpeg->data()), jpeg->size() });
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)->pixelWidth(), 120);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2]->path, "42_" + picture["time"].get<std::string>() + ".png");
    EXPECT_TRUE(fs::exists(CustomTools::getImagePathWithName(*list[2]->path)));
    EXPECT_TRUE(runUntil([&] { return list[2]->status == 3; }));

    // Picture in.
    auto png = kit::Image::withColor(kit::Color::rgb255(30, 30, 200), { 40, 80 })->pngData();
    ASSERT_TRUE(png);
    partnerSends({ { "time", "1418000200" }, { "type", "image" }, { "ext", ".png" }, { "width", 40 }, { "height", 80 },
        { "buffer", kit::Digest::base64Encode({ reinterpret_cast<const char*>(png->data()), png->size() }) } });
    ASSERT_TRUE(runUntil([&] { return list.size() == 4; }));
    EXPECT_EQ(list[3]->type, 1);
    // The picture is kept off the main thread, and the shown message takes its end.
    ASSERT_TRUE(runUntil([&] { return list[3]->status != 1; }));
    EXPECT_EQ(list[3]->status, 0);
    ASSERT_TRUE(list[3]->path);
    EXPECT_TRUE(CustomTools::readImageWithUrl(*list[3]->path));

    // Voice out: a 3-second tone becomes AMR on the wire, which another decoder hears.
    advance(1);
    auto wav = kit::Directories::tmp() / "tone.wav";
    {
        auto writer = kit::AudioFileWriter::create(wav, 8000, 1);
        ASSERT_TRUE(writer);
        std::vector<std::int16_t> tone(24000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::int16_t(8000 * std::sin(2 * std::numbers::pi * 500 * double(i) / 8000));
        ASSERT_TRUE((*writer)->append(tone.data(), tone.size()));
        ASSERT_TRUE((*writer)->finish());
    }
    chat->sendAudioWithPath(wav, 3);
    auto [voiceEvent, voice] = partnerReceives();
    EXPECT_EQ(voiceEvent, "file");
    EXPECT_EQ(voice["type"], "audio");
    EXPECT_EQ(voice["ext"], ".amr");
    EXPECT_EQ(voice["duration"], 3);
    auto amr = kit::Digest::base64Decode(voice["buffer"].get<std::string>());
    ASSERT_TRUE(amr);
    EXPECT_EQ(amr->size(), 6u + 150 * 32);
    auto heard = decodeAmrWithFfmpeg(*amr);
    ASSERT_EQ(heard.size(), 24000u);
    EXPECT_NEAR(strongestFrequency({ heard.begin() + 4000, heard.begin() + 6000 }), 500, 20);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4]->path, "42_" + voice["time"].get<std::string>() + ".wav");
    EXPECT_TRUE(fs::exists(AudioManager::getAudioPathWithName(*list[4]->path)));
    EXPECT_FALSE(fs::exists(wav)) << "the recording moved into the voice store";
    EXPECT_TRUE(runUntil([&] { return list[4]->status == 3; }));

    // Voice in: kept as WAV, playable.
    partnerSends({ { "time", "1418000300" }, { "type", "audio" }, { "ext", ".amr" }, { "duration", 3 },
        { "buffer", voice["buffer"] } });
    ASSERT_TRUE(runUntil([&] { return list.size() == 6; }));
    EXPECT_EQ(list[5]->type, 2);
    ASSERT_TRUE(runUntil([&] { return list[5]->status != 1; }));
    // Three seconds of sound, measured from its frames.
    EXPECT_EQ(list[5]->duration, 3);
    ASSERT_TRUE(list[5]->path);
    EXPECT_TRUE(fs::exists(AudioManager::getAudioPathWithName(*list[5]->path)));
    renderPNG();
}

TEST_F(ChatPeerTest, APictureArrivingInTheOpenChatEndsWhollyAboveTheInputBar)
{
    // A conversation taller than the table, so that its last row sits on the input bar.
    auto chat = openChat("7");
    auto& list = chat->messageList();
    for (int i = 1; i <= 6; ++i)
        partnerSends({ { "time", std::to_string(1418000100 + i) }, { "message", "第" + std::to_string(i) + "句" } });
    ASSERT_TRUE(runUntil([&] { return list.size() == 6; }));
    auto table = chat->baseTableView();
    auto onWindow = [](const kit::View& view, kit::Rect rect) { return view.convertRectTo(rect, nullptr); };
    const kit::Rect shown = onWindow(*table, table->bounds());
    const kit::Rect bar = onWindow(*chat->bottom_bg(), chat->bottom_bg()->bounds());
    ASSERT_GT(table->contentSize().height, shown.height());
    // Where the last row is drawn on the window, as a person sees it.
    auto lastRow = [&] {
        window()->layoutIfNeeded();
        return onWindow(*table, table->rectForRowAtIndexPath({ 0, int(list.size()) - 1 }));
    };
    auto expectWhollyShown = [&](kit::Rect row) {
        EXPECT_LE(row.maxY(), bar.minY() + 0.5)
            << "the row runs " << row.maxY() - bar.minY() << " points under the bar";
        EXPECT_GE(row.minY(), shown.minY() - 0.5);
    };

    // A 600 x 900 picture: its row has the smallest height while its file is checked, and
    // the picture's height once it is kept.
    auto png = kit::Image::withColor(kit::Color::rgb255(30, 120, 60), { 600, 900 })->pngData();
    ASSERT_TRUE(png);
    partnerSends(
        { { "time", "1418000200" }, { "type", "image" }, { "ext", ".png" }, { "width", 600 }, { "height", 900 },
            { "buffer", kit::Digest::base64Encode({ reinterpret_cast<const char*>(png->data()), png->size() }) } });
    ASSERT_TRUE(runUntil([&] { return list.size() == 7; }));
    const double checking = lastRow().height();
    ASSERT_TRUE(runUntil([&] { return list.back()->status != 1; }));
    ASSERT_EQ(list.back()->status, 0);
    kit::Rect picture = lastRow();
    EXPECT_GT(picture.height(), checking + 100) << "the kept picture makes its row taller";
    expectWhollyShown(picture);
    // The picture is decoded off the main thread and shows a few turns of the loop later.
    EXPECT_TRUE(runUntil([&] {
        auto bubble = row(*chat, 6);
        return bubble && bubble->chatnewview()->news_bg()->image() != nullptr;
    }));
    settle();
    renderPNG();

    // A picture whose file is refused turns from coming to failed; its row stays in view too.
    partnerSends({ { "time", "1418000300" }, { "type", "image" }, { "ext", ".png" }, { "width", 600 },
        { "height", 900 }, { "buffer", kit::Digest::base64Encode("no picture") } });
    ASSERT_TRUE(runUntil([&] { return list.size() == 8 && list.back()->status == 2; }));
    expectWhollyShown(lastRow());
    auto failed = row(*chat, 7);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->chatnewview()->reSendButton()->isHidden()) << "the failed mark shows";
}

TEST_F(ChatPeerTest, ALongConversationPagesInFromTheStoreAndRowsAreReadWhenShown)
{
    // Twenty-five messages arrive while no chat is open.
    for (int i = 1; i <= 25; ++i)
        partnerSends({ { "time", std::to_string(1418000000 + i) }, { "message", std::to_string(i) } });
    auto& app = Zun_Application::sharedApplication();
    ASSERT_TRUE(runUntil([&] { return app.readAllMessageByUid("7").size() == 25; }));
    EXPECT_TRUE(app.receiveRemoteNot());
    ASSERT_EQ(app.messageList().size(), 1u);
    EXPECT_EQ(app.messageList()[0]->unReadMsgCount, 25);

    auto chat = openChat("7");
    auto& list = chat->messageList();
    auto table = chat->baseTableView();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front()->message, "16");
    ASSERT_TRUE(table->tableHeaderView()) << "ten cached messages may have older ones";
    // The newest rows are shown and so read; the top ones are not yet on screen.
    auto stored = [&](int number) { return app.readAllMessageByUid("7")[std::size_t(number - 1)]; };
    EXPECT_EQ(stored(25)->isRead, 0);
    EXPECT_EQ(stored(16)->isRead, 1);

    // Scrolling to the very top loads the 11th to 20th newest in front; 16 stays on top.
    table->setContentOffset({ 0, 0 });
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front()->message, "6");
    EXPECT_EQ(chat->currentPage(), 1);
    EXPECT_EQ(table->indexPathsForVisibleRows().front().row, 10);
    EXPECT_EQ(stored(16)->isRead, 0);
    EXPECT_TRUE(table->tableHeaderView());

    // The last page is short: the header goes, and the top pages no more.
    table->setContentOffset({ 0, 0 });
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list.front()->message, "1");
    EXPECT_FALSE(table->tableHeaderView());
    table->setContentOffset({ 0, 0 });
    EXPECT_EQ(list.size(), 25u);
    EXPECT_EQ(chat->currentPage(), 2);
}

TEST_F(ChatPeerTest, AMessageSentWhileDisconnectedFailsAndIsResentAfterReconnecting)
{
    auto chat = openChat("7");
    channel().disConnectSocket();
    ASSERT_TRUE(runUntil([] { return !channel().isConnected(); }));

    chat->sendMessage("在吗");
    auto& list = chat->messageList();
    ASSERT_EQ(list.size(), 1u);
    auto sentTime = list[0]->time;
    EXPECT_EQ(list[0]->status, 1);
    auto cell = row(*chat, 0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->chatnewview()->indicator()->isAnimating());
    advance(31);
    ASSERT_TRUE(runUntil([&] { return list[0]->status == 2; }));
    cell = row(*chat, 0);
    EXPECT_FALSE(cell->chatnewview()->reSendButton()->isHidden());
    EXPECT_EQ(MessageManager::sharedInstance().readAllMessageByUid("7")[0]->status, 2) << "stored as failed";

    channel().connectSocket();
    ASSERT_TRUE(runUntil([] { return channel().isConnected(); }));
    advance(5);
    tap(*cell->chatnewview()->reSendButton());
    ASSERT_TRUE(waitForText("重新发送?"));
    tap("重发");
    EXPECT_EQ(list[0]->status, 1);
    EXPECT_TRUE(row(*chat, 0)->chatnewview()->indicator()->isAnimating());
    auto [event, message] = partnerReceives();
    EXPECT_EQ(event, "privateMsg");
    EXPECT_EQ(message["message"], "在吗");
    EXPECT_EQ(message["time"], sentTime) << "the time of the first send";
    EXPECT_TRUE(runUntil([&] { return list[0]->status == 3; }));
    EXPECT_EQ(MessageManager::sharedInstance().readAllMessageByUid("7")[0]->status, 3);
    EXPECT_TRUE(row(*chat, 0)->chatnewview()->reSendButton()->isHidden());
}

}
}
