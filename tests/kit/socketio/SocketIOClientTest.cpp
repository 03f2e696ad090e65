#include "kit/net/SocketIOClient.h"
#include "kit/foundation/FirstFrameGate.h"
#include "kit/foundation/RunLoop.h"
#include "peers/PeerServer.h"
#include "support/Fixture.h"
#include "support/ResidentMemory.h"
#include "support/StderrTap.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>

using json = nlohmann::json;
using kit::SocketIOClient;
using zun::test::PeerServer;
using zun::test::StderrTap;

namespace {

// Records every callback and checks that each arrives on the main thread.
class Recorder : public kit::SocketIOClientDelegate {
public:
    void socketIODidConnect(SocketIOClient&) override
    {
        check();
        ++connects;
    }
    void didReceiveEvent(SocketIOClient&, const std::string& name, const json& args) override
    {
        check();
        events.emplace_back(name, args);
    }
    void onError(SocketIOClient&, const kit::Error& error) override
    {
        check();
        errors.push_back(error);
    }
    void socketIODidDisconnect(SocketIOClient&, const std::optional<kit::Error>& error) override
    {
        check();
        ++disconnects;
        disconnectError = error;
    }

    int connects = 0;
    int disconnects = 0;
    std::optional<kit::Error> disconnectError;
    std::vector<kit::Error> errors;
    std::vector<std::pair<std::string, json>> events;
    bool offMain = false;

private:
    void check() { offMain |= !kit::RunLoop::main().isMainThread(); }
};

struct Peer {
    std::string version;
    bool pollingOnly;
};

class SocketIOClientTest : public zun::test::Fixture, public ::testing::WithParamInterface<Peer> {
protected:
    // The largest events move through real servers, which encode them slowly (the 1.x
    // server takes seconds for 32 MiB of polling payload); on a loaded machine that is
    // minutes, and only a hang should end the test.
    SocketIOClientTest() { m_watchdogSeconds = 600; }

    void SetUp() override
    {
        Fixture::SetUp();
        m_client = SocketIOClient::create();
        m_client->setDelegate(m_recorder);
    }
    void TearDown() override
    {
        m_client.reset();
        Fixture::TearDown();
        EXPECT_FALSE(m_recorder->offMain);
    }

    std::unique_ptr<PeerServer> startServer(PeerServer::Options options)
    {
        auto server = std::make_unique<PeerServer>(options);
        EXPECT_TRUE(server->start()) << "the socket.io peers are missing: run scripts/setup";
        return server;
    }

    void connect(const PeerServer& server)
    {
        int before = m_recorder->connects;
        m_client->connect("127.0.0.1", server.port());
        ASSERT_TRUE(runUntil([&] { return m_recorder->connects > before || !m_recorder->errors.empty(); }));
        ASSERT_EQ(m_recorder->connects, before + 1) << m_recorder->errors.front().description();
        EXPECT_TRUE(m_client->isConnected());
    }

    // Sends an event with an acknowledgement and waits for it; none when no answer came
    // in the given real time.
    std::optional<json> roundTrip(const std::string& name, const json& args, double wait = 5)
    {
        std::optional<json> answer;
        m_client->sendEvent(name, args, [&answer](const json& values) { answer = values; });
        runUntil([&] { return answer.has_value(); }, wait);
        return answer;
    }

    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    std::shared_ptr<SocketIOClient> m_client;
};

TEST_P(SocketIOClientTest, SendsAndReceivesEventsWithAcknowledgements)
{
    auto server = startServer({ .version = GetParam().version, .pollingOnly = GetParam().pollingOnly });
    m_client->connect("127.0.0.1", server->port());
    // Sent while connecting: it waits and goes out once the connection is up.
    std::optional<json> early;
    m_client->sendEvent(
        "privateMsg", json::array({ { { "message", "ack:1" } } }), [&early](const json& values) { early = values; });
    ASSERT_TRUE(runUntil([&] { return early.has_value() || !m_recorder->errors.empty(); }));
    ASSERT_TRUE(m_recorder->errors.empty()) << m_recorder->errors.front().description();
    EXPECT_EQ(*early, json::array({ 1 }));
    EXPECT_EQ(m_recorder->connects, 1);

    EXPECT_EQ(m_client->protocol(),
        GetParam().version == "0.9" ? SocketIOClient::Protocol::V09 : SocketIOClient::Protocol::V1);
    EXPECT_EQ(m_client->transport(),
        GetParam().pollingOnly ? SocketIOClient::Transport::Polling : SocketIOClient::Transport::WebSocket);

    const std::vector<std::pair<std::string, json>> answers = {
        { "ack:\"1\"", json::array({ "1" }) },
        { "ack:0", json::array({ 0 }) },
        { "ack:empty", json::array() },
        { "ack:null", json::array({ nullptr }) },
    };
    for (const auto& [directive, expected] : answers) {
        auto answer = roundTrip("privateMsg", json::array({ { { "message", directive } } }));
        ASSERT_TRUE(answer) << directive;
        EXPECT_EQ(*answer, expected) << directive;
    }
    // An event the server does not acknowledge: the server answers in order, so once the
    // acknowledgement of an event sent after it is back, none can come for it.
    std::optional<json> unanswered;
    m_client->sendEvent("file", json::array({ { { "message", "ack:none" } } }),
        [&unanswered](const json& values) { unanswered = values; });
    EXPECT_EQ(roundTrip("privateMsg", json::array({ { { "message", "ack:2" } } })), json::array({ 2 }));
    EXPECT_FALSE(unanswered) << unanswered->dump();
    EXPECT_TRUE(runUntil([&] { return server->count("file") == 1; }));

    // Emoji, Chinese and framing characters survive both directions on every transport.
    const std::string text
        = std::string("你好 \xF0\x9F\x98\x80\xF0\x9F\x8E\xAE \xEF\xBF\xBD") + "3\xEF\xBF\xBD :: \"quoted\"";
    json message = { { "fromid", "42" }, { "message", text } };
    m_client->sendEvent("test:send", json::array({ message }));
    ASSERT_TRUE(runUntil([&] { return !m_recorder->events.empty(); }));
    EXPECT_EQ(m_recorder->events[0].first, "privateMsg");
    EXPECT_EQ(m_recorder->events[0].second, json::array({ message }));
    // Several packets at once, which polling carries in one frame.
    for (int i = 0; i < 5; ++i)
        m_client->sendEvent("test:send", json::array({ { { "message", text + std::to_string(i) } } }));
    ASSERT_TRUE(runUntil([&] { return m_recorder->events.size() == 6; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_recorder->events[i + 1].second[0]["message"], text + std::to_string(i));
}

// A connect made at start-up, while the first frame is still coming, waits for it on the
// connecting thread without holding the client, which the main thread may ask meanwhile.
TEST_P(SocketIOClientTest, AConnectAtStartUpWaitsForTheFirstFrame)
{
    auto server = startServer({ .version = GetParam().version, .pollingOnly = GetParam().pollingOnly });
    // This thread stands for the one that draws the frame.
    kit::FirstFrameGate::expect();
    struct Shown {
        ~Shown() { kit::FirstFrameGate::shown(); }
    } alwaysOpenAgain;
    std::thread connecting([&] { m_client->connect("127.0.0.1", server->port()); });
    EXPECT_FALSE(runUntil([&] { return m_recorder->connects > 0; }, 0.3));
    EXPECT_FALSE(m_client->isConnected() || m_client->isConnecting());

    kit::FirstFrameGate::shown();
    connecting.join();
    EXPECT_TRUE(runUntil([&] { return m_recorder->connects == 1; }));
}

TEST_P(SocketIOClientTest, HeartbeatsKeepTheConnectionOverSeveralIntervals)
{
    // The server gives up on a client that stays silent for 3 seconds after a heartbeat or
    // a ping was due, or that does not poll again within 3 seconds of a poll's answer (the
    // 0.9 server sends no heartbeats over polling).
    auto server = startServer(
        { .version = GetParam().version, .heartbeat = 1, .pollingOnly = GetParam().pollingOnly, .pollingDuration = 1 });
    connect(*server);
    // Six signs of life, all but the first two a second apart, span more time than the
    // server keeps a silent client; the wait ends as soon as the server has had them.
    ASSERT_TRUE(runUntil([&] { return server->keepalives() >= 6 || m_recorder->disconnects > 0; }));
    EXPECT_EQ(m_recorder->disconnects, 0)
        << (m_recorder->disconnectError ? m_recorder->disconnectError->description() : "");
    EXPECT_TRUE(m_client->isConnected());
    EXPECT_EQ(roundTrip("privateMsg", json::array({ { { "message", "ack:1" } } })), json::array({ 1 }));
}

TEST_P(SocketIOClientTest, ForcedDisconnectSaysGoodbyeAfterWhatWasSent)
{
    auto server = startServer({ .version = GetParam().version, .pollingOnly = GetParam().pollingOnly });
    connect(*server);
    m_client->sendEvent("logout", json::array());
    m_client->disconnectForced();
    ASSERT_TRUE(runUntil([&] { return m_recorder->disconnects == 1; }));
    EXPECT_FALSE(m_recorder->disconnectError);
    EXPECT_FALSE(m_client->isConnected());
    EXPECT_TRUE(runUntil([&] { return server->count("logout") == 1; }));
    // Sends while down are dropped; a new connect works.
    m_client->sendEvent("privateMsg", json::array(), [](const json&) { FAIL() << "a dropped send was answered"; });
    connect(*server);
}

TEST_P(SocketIOClientTest, ServerGoneIsReportedAsDisconnectWithItsError)
{
    auto server = startServer({ .version = GetParam().version, .heartbeat = 1, .pollingOnly = GetParam().pollingOnly });
    connect(*server);
    server->stop();
    ASSERT_TRUE(runUntil([&] { return m_recorder->disconnects == 1; }));
    EXPECT_TRUE(m_recorder->disconnectError);
    EXPECT_TRUE(m_recorder->errors.empty());
    EXPECT_FALSE(m_client->isConnected());
}

TEST_P(SocketIOClientTest, AChatTextOfSixMegabytesArrivesWhole)
{
    // Two million ideographs, as a person may paste them: the server passes them on once,
    // so the client must take them on every transport, in one frame or one poll; and they
    // must reach the server unbroken, whichever way they go out.
    auto server = startServer({ .version = GetParam().version, .pollingOnly = GetParam().pollingOnly });
    connect(*server);
    std::string text;
    text.reserve(6'000'000);
    for (int i = 0; i < 2'000'000; ++i)
        text += "字";
    json message = { { "fromid", "42" }, { "message", text } };
    m_client->sendEvent("test:send", json::array({ message }));
    ASSERT_TRUE(runUntil([&] { return !m_recorder->events.empty() || m_recorder->disconnects > 0; }, 60));
    ASSERT_EQ(m_recorder->events.size(), 1u)
        << (m_recorder->disconnectError ? m_recorder->disconnectError->description() : "");
    EXPECT_EQ(m_recorder->events[0].second[0]["message"].get_ref<const std::string&>().size(), text.size());
    EXPECT_TRUE(m_recorder->events[0].second[0]["message"] == text);
    EXPECT_TRUE(m_client->isConnected());
}

TEST_P(SocketIOClientTest, AnEventLargerThanTheBoundIsReadPastAndTheConnectionGoesOn)
{
    // The server sends three events at once: a short one, one larger than the client takes
    // and a short one after it. Polling carries the last two in one body, framed, whose
    // first packet says its length: the client never keeps the large one.
    auto server = startServer({ .version = GetParam().version, .pollingOnly = GetParam().pollingOnly });
    connect(*server);
    StderrTap log;
    zun::test::resetPeakResident();
    long before = zun::test::residentKiB();
    const std::size_t count = kit::kSocketIOMaxFrameBytes + 1000;
    m_client->sendEvent("test:big", json::array({ { { "count", count } } }));
    // The short events arrive on any machine, however slowly it reads the large one.
    ASSERT_TRUE(runUntil([&] { return m_recorder->events.size() == 2 || m_recorder->disconnects > 0; }, 600));
    ASSERT_EQ(m_recorder->events.size(), 2u)
        << (m_recorder->disconnectError ? m_recorder->disconnectError->message : "no disconnect");
    EXPECT_EQ(m_recorder->events[0].second[0]["message"], "before");
    EXPECT_EQ(m_recorder->events[1].second[0]["message"], "after");
    EXPECT_EQ(m_recorder->disconnects, 0) << (m_recorder->disconnectError ? m_recorder->disconnectError->message : "");
    EXPECT_TRUE(m_client->isConnected());
    long grown = zun::test::peakResidentKiB() - before;
    EXPECT_LT(grown, static_cast<long>(count / 1024 / 4)) << "the large event was kept";
    // One line tells that it was dropped, and how large it was.
    EXPECT_TRUE(runUntil([&] { return log.count("was dropped") > 0; }));
    ASSERT_EQ(log.count("was dropped"), 1);
    for (const auto& line : log.lines()) {
        if (line.find("was dropped") != std::string::npos) {
            EXPECT_NE(line.find(std::to_string(kit::kSocketIOMaxFrameBytes)), std::string::npos) << line;
        }
    }
    // The channel still carries events both ways.
    EXPECT_EQ(roundTrip("privateMsg", json::array({ { { "message", "ack:1" } } })), json::array({ 1 }));
}

// Waits on this thread, without turning the main loop, until done() holds; false when it
// did not within the time, stretched as the fixture's waits are.
bool waitWithoutTheLoop(const std::function<bool()>& done, double seconds = 60)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * zun::test::patience());
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_P(SocketIOClientTest, AServerThatSendsFasterThanTheAppTakesWaitsInTheNetwork)
{
    // The main thread takes nothing while the server sends many events, or larger ones:
    // the client reads until what it has handed on reaches its bound, then waits, holding
    // no more; once the main thread takes them every event arrives, in order, on the same
    // connection. The bound of bytes is made small here, so that a few events of 40 KiB
    // reach it.
    struct Case {
        std::string name;
        std::size_t count;
        std::size_t size;
        std::size_t boundBytes;
        std::size_t mostWaiting;
    };
    const std::size_t size = 40 * 1024;
    const std::vector<Case> cases = {
        { "many small events", 4 * kit::kSocketIOMaxWaitingReports, 0, kit::kSocketIOMaxWaitingBytes,
            kit::kSocketIOMaxWaitingReports },
        { "larger events", 8, size, 100 * 1024, 3 },
    };
    auto server = startServer({ .version = GetParam().version, .pollingOnly = GetParam().pollingOnly });
    auto& loop = kit::RunLoop::main();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_client->setReadAheadBounds(kit::kSocketIOMaxWaitingReports, c.boundBytes);
        m_recorder->events.clear();
        connect(*server);
        StderrTap log;
        m_client->sendEvent("test:flood", json::array({ { { "count", c.count }, { "size", c.size } } }));
        ASSERT_TRUE(waitWithoutTheLoop(
            [&] { return log.count("reading waits for the app") > 0 || loop.pendingTasks() >= c.count; }));
        EXPECT_GT(log.count("reading waits for the app"), 0);
        EXPECT_LE(loop.pendingTasks(), c.mostWaiting);

        ASSERT_TRUE(runUntil([&] { return m_recorder->events.size() == c.count || m_recorder->disconnects > 0; }, 120));
        ASSERT_EQ(m_recorder->events.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            const auto& message = m_recorder->events[i].second[0]["message"].get_ref<const std::string&>();
            ASSERT_TRUE(message == "flood " + std::to_string(i) + std::string(c.size, ' ')) << "event " << i;
        }
        EXPECT_EQ(m_recorder->disconnects, 0);
        EXPECT_EQ(roundTrip("privateMsg", json::array({ { { "message", "ack:1" } } })), json::array({ 1 }));
        m_client->disconnectForced();
        ASSERT_TRUE(runUntil([&] { return !m_client->isConnected() && !m_client->isConnecting(); }));
        m_recorder->disconnects = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, SocketIOClientTest,
    ::testing::Values(Peer { "0.9", false }, Peer { "0.9", true }, Peer { "1.x", false }, Peer { "1.x", true }),
    [](const auto& testInfo) {
        return std::string(testInfo.param.version == "0.9" ? "V09" : "V1")
            + (testInfo.param.pollingOnly ? "Polling" : "WebSocket");
    });

class SocketIOClientFailureTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // A listening socket that never answers, and a port where nothing listens. The
        // second socket stays bound without listening, so connects are refused and no other
        // test can take its port meanwhile.
        m_silent = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        m_silentPort = bindLoopback(m_silent);
        ASSERT_EQ(::listen(m_silent, 4), 0);
        m_closed = ::socket(AF_INET, SOCK_STREAM, 0);
        m_closedPort = bindLoopback(m_closed);
    }
    void TearDown() override
    {
        ::close(m_closed);
        ::close(m_silent);
        Fixture::TearDown();
    }

    static int bindLoopback(int fd)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    // A connection the client made to the silent socket, or -1 when none is waiting.
    [[nodiscard]] int acceptSilent() const { return ::accept4(m_silent, nullptr, nullptr, SOCK_CLOEXEC); }

    int m_silent = -1;
    int m_silentPort = 0;
    int m_closed = -1;
    int m_closedPort = 0;
};

TEST_F(SocketIOClientFailureTest, FailedConnectsReportOneErrorAndNoDisconnect)
{
    // A refused connect must be reported as such however slowly a loaded machine runs it,
    // so only the silent server's case waits for the short timeout. Each failure ends the
    // attempt: a connect right after it starts a new one, which fails alike.
    struct Case {
        int port;
        int code;
        double timeout;
    };
    for (auto [port, code, timeout] : { Case { m_silentPort, kit::kSocketIOHandshakeTimedOut, 0.5 },
             Case { m_closedPort, kit::kSocketIOHandshakeFailed, 30 } }) {
        auto recorder = std::make_shared<Recorder>();
        auto client = SocketIOClient::create();
        client->setDelegate(recorder);
        client->setHandshakeTimeout(timeout);
        for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
            client->connect("127.0.0.1", port);
            ASSERT_TRUE(runUntil([&] { return recorder->errors.size() == attempt; }));
            EXPECT_EQ(recorder->errors.back().code, code) << recorder->errors.back().description();
            kit::RunLoop::main().drain();
            EXPECT_EQ(recorder->errors.size(), attempt);
            EXPECT_EQ(recorder->disconnects, 0);
            EXPECT_FALSE(client->isConnected() || client->isConnecting());
        }
        EXPECT_FALSE(recorder->offMain);
    }
}

TEST_F(SocketIOClientFailureTest, AConnectWhileConnectingIsIgnored)
{
    // The silent server holds the handshake for as long as the test wants: the client is
    // connecting until the test hangs up on it.
    auto recorder = std::make_shared<Recorder>();
    auto client = SocketIOClient::create();
    client->setDelegate(recorder);
    client->setHandshakeTimeout(600);
    client->connect("127.0.0.1", m_silentPort);
    EXPECT_TRUE(client->isConnecting());
    client->connect("127.0.0.1", m_silentPort);
    int connection = -1;
    ASSERT_TRUE(runUntil([&] { return (connection = acceptSilent()) >= 0; }));
    EXPECT_TRUE(client->isConnecting());
    client->connect("127.0.0.1", m_silentPort);
    ::close(connection);
    ASSERT_TRUE(runUntil([&] { return !recorder->errors.empty(); }));
    kit::RunLoop::main().drain();
    EXPECT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0].code, kit::kSocketIOHandshakeFailed) << recorder->errors[0].description();
    EXPECT_EQ(recorder->disconnects, 0);
    EXPECT_FALSE(client->isConnected() || client->isConnecting());
    // No second attempt reached the server beside the one it hung up on.
    client.reset();
    int other = acceptSilent();
    EXPECT_LT(other, 0) << "a connect while connecting started another attempt";
    if (other >= 0)
        ::close(other);
    EXPECT_FALSE(recorder->offMain);
}

}
