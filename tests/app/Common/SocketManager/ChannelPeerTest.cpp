#include "SocketTestSupport.h"

#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/ReceivedFile.h"
#include "Model/Message/MessageItem.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/net/SocketIOClient.h"
#include "peers/PeerServer.h"
#include "support/StderrTap.h"

#include <algorithm>
#include <cstdint>

using json = nlohmann::json;

namespace zun::test {
namespace {

// The channel against real socket.io servers on 127.0.0.1.
class ChannelPeerTest : public ChannelFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        ChannelFixture::SetUp();
        m_server = std::make_unique<PeerServer>(PeerServer::Options { .version = GetParam(), .heartbeat = 1 });
        ASSERT_TRUE(m_server->start()) << "the socket.io peers are missing: run scripts/setup";
        kit::Settings::set("messageServerHost", m_server->hostAndPort());
    }
    void TearDown() override
    {
        ChannelFixture::TearDown();
        m_server.reset();
    }

    void connectAndAnnounce()
    {
        int before = m_receiver->connects;
        manager().connectSocket();
        ASSERT_TRUE(runUntil([&] { return m_receiver->connects > before; }));
        ASSERT_TRUE(runUntil([] { return kit::Reachability::shared().isRunning(); }));
        EXPECT_TRUE(manager().isConnected());
    }

    std::unique_ptr<PeerServer> m_server;
};

TEST_P(ChannelPeerTest, AnnouncesSendsAndReceivesWithAcknowledgements)
{
    connectAndAnnounce();
    // The server's log reaches us on a thread of its own, maybe after the answer.
    ASSERT_TRUE(runUntil([&] { return m_server->count("login") == 1; }));
    EXPECT_EQ(json::parse(m_server->lines()[0])["args"],
        json::parse(R"([{"userid":"42","username":"neo","devicetype":"1"}])"));

    const std::string emoji = "echo 你好 \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    json text = { { "fromid", "42" }, { "from", "neo" }, { "to", "x" }, { "toid", "7" }, { "time", "1418000000" },
        { "message", emoji } };
    json refused = text;
    refused["time"] = "1418000001";
    refused["message"] = "ack:\"0\"";
    json picture = text;
    picture["time"] = "1418000002";
    picture["buffer"] = "iVBORw0KGgo=";
    picture["type"] = "image";
    manager().sendMessage(text);
    manager().sendMessage(refused);
    manager().sendMessage(picture);
    ASSERT_TRUE(runUntil([&] { return m_receiver->results.size() == 3 && m_receiver->received.size() == 2; }));
    EXPECT_EQ(m_receiver->results[0], (std::pair<std::string, json> { "sent", text }));
    EXPECT_EQ(m_receiver->results[1], (std::pair<std::string, json> { "failed", refused }));
    EXPECT_EQ(m_receiver->results[2], (std::pair<std::string, json> { "sent", picture }));
    EXPECT_TRUE(runUntil([&] { return m_server->count("privateMsg") == 2 && m_server->count("file") == 1; }));
    // The server's echo of the text and of the picture, emoji intact.
    EXPECT_EQ(m_receiver->received[0]["message"], emoji);
    EXPECT_EQ(m_receiver->received[0]["fromid"], "10000");
    EXPECT_EQ(m_receiver->received[1]["buffer"], "iVBORw0KGgo=");
    // No time-out follows the answers.
    advance(31);
    EXPECT_EQ(m_receiver->results.size(), 3u);
}

TEST_P(ChannelPeerTest, SignInElsewhereForcesTheLogout)
{
    connectAndAnnounce();
    // The same account signs in from another device.
    auto other = kit::SocketIOClient::create();
    other->connect("127.0.0.1", m_server->port());
    other->sendEvent("login", json::array({ { { "userid", "42" }, { "username", "neo" }, { "devicetype", "1" } } }));
    ASSERT_TRUE(runUntil([&] { return !m_toasts.empty(); }));
    EXPECT_EQ(m_toasts[0], "您的账号在别处登录,您被强制登出");
    EXPECT_FALSE(Zun_Application::sharedApplication().isLogin());
    ASSERT_TRUE(runUntil([&] { return m_receiver->disconnects == 1; }));
    EXPECT_TRUE(runUntil([&] { return m_server->count("logout") == 1; }));
    EXPECT_FALSE(manager().isConnected());
    EXPECT_FALSE(manager().disconnectForced());
    advance(30);
    EXPECT_FALSE(manager().socketIO()->isConnecting());
}

TEST_P(ChannelPeerTest, ReconnectsAfterTheServerComesBack)
{
    connectAndAnnounce();
    int port = m_server->port();
    m_server.reset();
    ASSERT_TRUE(runUntil([&] { return m_receiver->disconnects == 1; }));
    EXPECT_EQ(manager().reConnectCount(), 1);
    m_server
        = std::make_unique<PeerServer>(PeerServer::Options { .version = GetParam(), .port = port, .heartbeat = 1 });
    ASSERT_TRUE(m_server->start());
    advance(5);
    ASSERT_TRUE(runUntil([&] { return m_receiver->connects == 2; }));
    EXPECT_EQ(manager().reConnectCount(), 0);
    EXPECT_TRUE(runUntil([&] { return m_server->count("login") == 1; }));
}

// An outage far longer than the counted reconnects: the channel keeps trying while the user
// is signed in and is back within a minute of the server's return.
TEST_P(ChannelPeerTest, ComesBackAfterAnOutageOfSeveralMinutes)
{
    connectAndAnnounce();
    m_server.reset();
    ASSERT_TRUE(runUntil([&] { return m_receiver->disconnects == 1; }));
    // Six minutes of failed tries, each refused connect played out in real time: a try has
    // ended once its failure has reached the channel and the next one is scheduled (the
    // client is down a moment before its report arrives).
    for (int second = 0; second < 360; second += 5) {
        advance(5);
        manager().waitUntilIdle();
        ASSERT_TRUE(runUntil([&] { return manager().reconnectPending(); }));
    }
    EXPECT_GT(manager().reConnectCount(), 6);
    EXPECT_EQ(m_receiver->connects, 1);

    // The server comes back on a port of its own (the old one may have gone to another
    // test meanwhile); the channel reads the address again at each try.
    m_server = std::make_unique<PeerServer>(PeerServer::Options { .version = GetParam(), .heartbeat = 1 });
    ASSERT_TRUE(m_server->start());
    kit::Settings::set("messageServerHost", m_server->hostAndPort());
    // The next try is due within a minute. While it is not due, the clock moves on at once;
    // a try that has begun is waited for in real time, as long as a loaded machine needs,
    // until it connects or fails and the next one is scheduled.
    for (int second = 0; second < 120 && m_receiver->connects < 2; second += 5) {
        advance(5);
        manager().waitUntilIdle();
        ASSERT_TRUE(runUntil([&] { return m_receiver->connects == 2 || manager().reconnectPending(); }));
    }
    ASSERT_TRUE(runUntil([&] { return m_receiver->connects == 2; }));
    EXPECT_EQ(manager().reConnectCount(), 0);
    EXPECT_TRUE(runUntil([&] { return m_server->count("login") == 1; }));
}

// A PNG of width x height pixels of noise, which compresses to nothing: it takes about
// four bytes a pixel.
std::string noisePng(int width, int height)
{
    auto image = kit::Image::createPixels(width, height);
    auto* pixels = image->mutablePixels();
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * image->bytesPerRow());
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (seed >> 8);
        }
    }
    auto png = image->pngData();
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// Records what the inbox tells the screen in front, and the most the queue of files being
// kept held whenever it was looked at.
class FileListener : public MessageInboxListener {
public:
    void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>&, bool) override
    {
        ++messages;
        look();
    }
    void messageInboxDidUpdateFile(const MessageItem& message) override
    {
        ends.push_back(message.time.value_or("") + " " + std::to_string(message.status));
        look();
    }
    void look()
    {
        auto load = ReceivedFile::queued();
        most.files = std::max(most.files, load.files);
        most.bytes = std::max(most.bytes, load.bytes);
    }
    std::size_t messages = 0;
    std::vector<std::string> ends;
    ReceivedFile::Load most;
};

// A peer sends files faster than they are kept (here the queue keeps none until told): the
// queue takes no more than its bound, the files past it wait while the channel reads no
// further, and once the queue goes on every file is kept, in the order it came, on the same
// connection.
TEST_P(ChannelPeerTest, FilesSentFasterThanTheyAreKeptWaitInTheNetwork)
{
    struct Case {
        std::string name;
        int count;
        std::string picture;
    };
    // Past what the queue takes and the channel reads ahead together (its reports, and the
    // bytes made small here), so that the last files can only come once the queue goes on.
    const std::size_t readAheadBytes = 16 * 1024 * 1024;
    const std::vector<Case> cases = {
        { "many small pictures", static_cast<int>(kit::kSocketIOMaxWaitingReports + ReceivedFile::kMostQueuedFiles + 8),
            noisePng(20, 10) },
        { "large pictures", 16, noisePng(640, 1136) },
    };
    // The channel is silent while it reads no further: the server's heartbeats are left at
    // their usual length, which the keeping of a few files never comes near.
    m_server = std::make_unique<PeerServer>(PeerServer::Options { .version = GetParam() });
    ASSERT_TRUE(m_server->start());
    kit::Settings::set("messageServerHost", m_server->hostAndPort());
    manager().socketIO()->setReadAheadBounds(kit::kSocketIOMaxWaitingReports, readAheadBytes);
    // The inbox hears the channel, as in the app.
    MessageInbox::sharedInbox().install();
    manager().connectSocket();
    ASSERT_TRUE(runUntil([&] { return manager().isConnected() && m_server->count("login") == 1; }));
    std::int64_t time = 1418000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto listener = std::make_shared<FileListener>();
        MessageInbox::sharedInbox().setFrontListener(listener);
        json message = { { "fromid", "7" }, { "from", "Ann" }, { "toid", "42" }, { "time", std::to_string(time) },
            { "type", "image" }, { "ext", ".png" }, { "buffer", kit::Digest::base64Encode(c.picture) } };
        auto held = ReceivedFile::holdQueueForTesting();
        StderrTap log;
        manager().socketIO()->sendEvent(
            "test:files", json::array({ { { "count", c.count }, { "message", message } } }));
        ASSERT_TRUE(runUntil([&] {
            listener->look();
            return log.count("reading waits for the app") > 0 || listener->messages == std::size_t(c.count);
        }));
        EXPECT_GT(log.count("reading waits for the app"), 0);
        EXPECT_LT(listener->messages, std::size_t(c.count));
        held.reset();

        ASSERT_TRUE(runUntil([&] { return listener->ends.size() == std::size_t(c.count); }, 120));
        std::vector<std::string> expected;
        for (int i = 0; i < c.count; ++i)
            expected.push_back(std::to_string(time + i) + " 0");
        EXPECT_EQ(listener->ends, expected);
        EXPECT_LE(listener->most.files, ReceivedFile::kMostQueuedFiles);
        EXPECT_LE(listener->most.bytes, ReceivedFile::kMostQueuedBytes);
        EXPECT_EQ(ReceivedFile::queued().files, 0u);
        EXPECT_EQ(ReceivedFile::waiting(), 0u);
        time += c.count;
    }
    EXPECT_TRUE(manager().isConnected());
    EXPECT_EQ(m_server->count("login"), 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, ChannelPeerTest, ::testing::Values("0.9", "1.x"),
    [](const auto& testInfo) { return testInfo.param == "0.9" ? std::string("V09") : std::string("V1"); });

}
}
