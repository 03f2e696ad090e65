#include "SocketTestSupport.h"

#include "kit/foundation/Settings.h"
#include "kit/net/SocketIOClient.h"
#include "peers/PeerServer.h"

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

INSTANTIATE_TEST_SUITE_P(Servers, ChannelPeerTest, ::testing::Values("0.9", "1.x"),
    [](const auto& testInfo) { return testInfo.param == "0.9" ? std::string("V09") : std::string("V1"); });

}
}
