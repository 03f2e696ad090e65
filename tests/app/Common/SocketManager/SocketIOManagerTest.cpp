#include "SocketTestSupport.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Settings.h"
#include "kit/net/SocketIOClient.h"

#include <mutex>

using json = nlohmann::json;

namespace zun::test {
namespace {

// A scripted peer in place of the network: records what the channel asks of the client
// (from any thread) and lets the test play the client's reports.
class ScriptedClient : public kit::SocketIOClient {
public:
    struct Sent {
        std::string name;
        json args;
        Acknowledgement acknowledgement;
    };

    void connect(const std::string& host, int port) override
    {
        std::lock_guard lock(m_mutex);
        connects.push_back(host + ":" + std::to_string(port));
    }
    void sendEvent(const std::string& name, const json& args, Acknowledgement acknowledgement) override
    {
        std::lock_guard lock(m_mutex);
        sent.push_back({ name, args, std::move(acknowledgement) });
    }
    void disconnectForced() override
    {
        std::lock_guard lock(m_mutex);
        sent.push_back({ "<disconnect>", json::array(), {} });
    }
    [[nodiscard]] bool isConnected() const override { return connected; }
    [[nodiscard]] bool isConnecting() const override { return false; }

    void playConnected()
    {
        connected = true;
        delegate()->socketIODidConnect(*this);
    }
    void playError() { delegate()->onError(*this, kit::Error { "socketio", 1, "refused" }); }
    void playDisconnected()
    {
        connected = false;
        delegate()->socketIODidDisconnect(*this, std::nullopt);
    }
    void playEvent(const std::string& name, const json& args) { delegate()->didReceiveEvent(*this, name, args); }

    [[nodiscard]] std::vector<std::string> names()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> list;
        for (const auto& item : sent)
            list.push_back(item.name);
        return list;
    }

    bool connected = false;
    std::vector<std::string> connects;
    std::vector<Sent> sent;

private:
    std::mutex m_mutex;
};

class SocketIOManagerTest : public ChannelFixture {
protected:
    void SetUp() override
    {
        ChannelFixture::SetUp();
        kit::Settings::set("messageServerHost", "127.0.0.1:4567");
        manager().setSocketIO(m_client);
    }

    // Connects and answers the login with 1, so that the network monitor runs.
    void connectAndAnnounce()
    {
        m_client->playConnected();
        manager().waitUntilIdle();
        ASSERT_EQ(m_client->names().back(), "login");
        m_client->sent.back().acknowledgement(json::array({ 1 }));
        m_client->sent.clear();
    }

    std::shared_ptr<ScriptedClient> m_client = std::make_shared<ScriptedClient>();
};

TEST_F(SocketIOManagerTest, ConnectsOnlyWhileSignedInAndNotConnected)
{
    Zun_Application::sharedApplication().setIsLogin(false);
    manager().connectSocket();
    manager().waitUntilIdle();
    EXPECT_TRUE(m_client->connects.empty());

    Zun_Application::sharedApplication().setIsLogin(true);
    manager().connectSocket();
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects, std::vector<std::string> { "127.0.0.1:4567" });

    m_client->connected = true;
    manager().connectSocket();
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 1u);

    // Without a port the server's fixed one is used.
    m_client->connected = false;
    kit::Settings::set("messageServerHost", "chat.example");
    manager().connectSocket();
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.back(), "chat.example:1688");
}

TEST_F(SocketIOManagerTest, AnnouncesTheUserUntilTheLoginIsAccepted)
{
    m_client->playConnected();
    EXPECT_EQ(m_receiver->connects, 1);
    manager().waitUntilIdle();
    ASSERT_EQ(m_client->names(), std::vector<std::string> { "login" });
    EXPECT_EQ(m_client->sent[0].args, json::parse(R"([{"userid":"42","username":"neo","devicetype":"1"}])"));

    // Refused answers send the login again, each after the previous answer and a wait
    // that doubles from five seconds, so a server that keeps refusing is not flooded.
    m_client->connected = true;
    const std::vector<json> refusals { json::array({ 0 }), json::array({ "0" }), json::array(),
        json::array({ nullptr }) };
    const double waits[] = { 5, 10, 20, 40 };
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        m_client->sent.back().acknowledgement(refusals[i]);
        advance(waits[i] - 0.1);
        manager().waitUntilIdle();
        EXPECT_EQ(m_client->sent.size(), i + 1) << refusals[i];
        advance(0.1);
        manager().waitUntilIdle();
        ASSERT_EQ(m_client->sent.size(), i + 2) << refusals[i];
        EXPECT_EQ(m_client->names().back(), "login");
        EXPECT_FALSE(kit::Reachability::shared().isRunning());
    }
    EXPECT_EQ(m_client->sent.size(), 5u);
    m_client->sent.back().acknowledgement(json::array({ "1" }));
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->sent.size(), 5u);
    EXPECT_TRUE(kit::Reachability::shared().isRunning());

    // A retry due after the connection was lost and made again is dropped: the new
    // connection announces the user itself.
    m_client->sent.clear();
    m_client->playConnected();
    manager().waitUntilIdle();
    m_client->sent.back().acknowledgement(json::array({ 0 }));
    m_client->playConnected();
    manager().waitUntilIdle();
    advance(60);
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->names(), (std::vector<std::string> { "login", "login" }));

    // No login while the nickname is still empty.
    m_client->sent.clear();
    Zun_Application::sharedApplication().setNickname(std::string());
    m_client->playConnected();
    manager().waitUntilIdle();
    EXPECT_TRUE(m_client->sent.empty());
}

TEST_F(SocketIOManagerTest, EverySendIsReportedOnceWithinThirtySeconds)
{
    json text
        = { { "fromid", "42" }, { "toid", "7" }, { "time", "1418000000" }, { "message", "hi" }, { "type", "image" } };
    json picture = text;
    picture["buffer"] = "iVBORw0KGgo=";
    manager().sendMessage(text);
    manager().sendMessage(picture);
    ASSERT_EQ(m_client->names(), (std::vector<std::string> { "privateMsg", "file" }));
    EXPECT_EQ(m_client->sent[0].args, json::array({ text }));

    advance(29.9);
    EXPECT_TRUE(m_receiver->results.empty());
    advance(0.1);
    ASSERT_EQ(m_receiver->results.size(), 2u);
    EXPECT_EQ(m_receiver->results[0], (std::pair<std::string, json> { "failed", text }));
    advance(60);
    EXPECT_EQ(m_receiver->results.size(), 2u);

    // A late acknowledgement is still reported.
    m_client->sent[0].acknowledgement(json::array({ 1 }));
    ASSERT_EQ(m_receiver->results.size(), 3u);
    EXPECT_EQ(m_receiver->results[2], (std::pair<std::string, json> { "sent", text }));

    // Answers before the time-out: only 1 (number or text) means sent, and no failure follows.
    const std::vector<std::pair<json, std::string>> answers = {
        { json::array({ 1 }), "sent" },
        { json::array({ "1" }), "sent" },
        { json::array({ 1.0 }), "sent" },
        { json::array({ 0 }), "failed" },
        { json::array({ "0" }), "failed" },
        { json::array({ "1x" }), "failed" },
        { json::array({ 2 }), "failed" },
        { json::array(), "failed" },
        { json::array({ nullptr }), "failed" },
    };
    for (std::size_t i = 0; i < answers.size(); ++i) {
        m_receiver->results.clear();
        m_client->sent.clear();
        json message = text;
        message["time"] = std::to_string(1418000100 + i);
        manager().sendMessage(message);
        advance(10);
        m_client->sent[0].acknowledgement(answers[i].first);
        advance(30);
        ASSERT_EQ(m_receiver->results.size(), 1u) << answers[i].first;
        EXPECT_EQ(m_receiver->results[0], (std::pair<std::string, json> { answers[i].second, message }))
            << answers[i].first;
    }
}

// A text that is not UTF-8 (a stored message, a peer's value) goes out with U+FFFD in the
// place of what cannot be read, and its send is reported as any other.
TEST_F(SocketIOManagerTest, ATextThatIsNotUtf8IsSentAndReported)
{
    json message = { { "fromid", "42" }, { "toid", "7" }, { "time", "1418000000" },
        { "message", std::string("caf\xE9 \xFF\xC3") } };
    EXPECT_NO_THROW(manager().sendMessage(message));
    ASSERT_EQ(m_client->names(), std::vector<std::string> { "privateMsg" });
    m_client->sent[0].acknowledgement(json::array({ 1 }));
    ASSERT_EQ(m_receiver->results.size(), 1u);
    EXPECT_EQ(m_receiver->results[0].first, "sent");
    advance(30);
    EXPECT_EQ(m_receiver->results.size(), 1u) << "its time-out was cancelled with the answer";
}

// A message larger than the channel carries, as large as a server may pass it on, is not
// sent: the partner's client could not take it. Its failure is reported at once.
TEST_F(SocketIOManagerTest, AMessageLargerThanTheChannelCarriesIsNotSent)
{
    // Every ideograph is six bytes once escaped, as a server may write it.
    std::string ideographs;
    for (std::size_t i = 0; i < kit::kSocketIOMaxFrameBytes / 6 + 1; ++i)
        ideographs += "字";
    std::string fits = ideographs.substr(0, ideographs.size() - 3 * 100);
    json large = { { "fromid", "42" }, { "toid", "7" }, { "time", "1418000000" }, { "message", ideographs } };
    json smaller = { { "fromid", "42" }, { "toid", "7" }, { "time", "1418000001" }, { "message", fits } };
    EXPECT_FALSE(SocketIOManager::canCarry(large));
    EXPECT_TRUE(SocketIOManager::canCarry(smaller));

    manager().sendMessage(large);
    EXPECT_TRUE(m_client->names().empty());
    advance(0);
    ASSERT_EQ(m_receiver->results.size(), 1u);
    EXPECT_EQ(m_receiver->results[0].first, "failed");
    manager().sendMessage(smaller);
    EXPECT_EQ(m_client->names(), std::vector<std::string> { "privateMsg" });
    advance(30);
    EXPECT_EQ(m_receiver->results.size(), 2u);
}

// A connection that a server drops again and again soon after it came up (a flood, a
// message too large sent again on every connect) is tried again after a growing wait; one
// that lasted starts again at five seconds.
TEST_F(SocketIOManagerTest, AConnectionDroppedSoonAfterConnectingAgainBacksOff)
{
    connectAndAnnounce();
    m_client->connects.clear();
    const double waits[] = { 5, 10, 20, 40, 60, 60 };
    for (std::size_t i = 0; i < std::size(waits); ++i) {
        advance(2);
        m_client->connected = false;
        m_client->delegate()->socketIODidDisconnect(*m_client, kit::Error { "socketio", 3, "too large" });
        advance(waits[i] - 0.1);
        manager().waitUntilIdle();
        EXPECT_EQ(m_client->connects.size(), i) << "drop " << i;
        advance(0.1);
        manager().waitUntilIdle();
        ASSERT_EQ(m_client->connects.size(), i + 1) << "drop " << i;
        m_client->playConnected();
    }
    // A connection that lasted: the next drop is tried again after the usual wait.
    advance(120);
    m_client->connected = false;
    m_client->delegate()->socketIODidDisconnect(*m_client, kit::Error { "socketio", 3, "too large" });
    advance(5);
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), std::size(waits) + 1);
}

TEST_F(SocketIOManagerTest, ReconnectsSixTimesFiveSecondsApartThenBacksOffWhileSignedIn)
{
    connectAndAnnounce();
    m_client->connected = false;
    m_client->connects.clear();
    // Each failed connect reports an error; the next try follows after the wait.
    const double waits[] = { 5, 5, 5, 5, 5, 5, 10, 20, 40, 60, 60 };
    for (std::size_t i = 0; i < std::size(waits); ++i) {
        m_client->playError();
        advance(waits[i] - 0.1);
        manager().waitUntilIdle();
        EXPECT_EQ(m_client->connects.size(), i) << "try " << i;
        advance(0.1);
        manager().waitUntilIdle();
        EXPECT_EQ(m_client->connects.size(), i + 1) << "try " << i;
    }
    EXPECT_EQ(m_receiver->errors, 11);
    // Two reports of one failure schedule one try.
    m_client->playError();
    m_client->playDisconnected();
    advance(60);
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 12u);

    // A connect resets the count; disconnects share it.
    m_client->playConnected();
    EXPECT_EQ(manager().reConnectCount(), 0);
    m_client->playDisconnected();
    advance(5);
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 13u);
    EXPECT_EQ(manager().reConnectCount(), 1);

    // Signed out, the channel stops once the counted tries are spent.
    Zun_Application::sharedApplication().setIsLogin(false);
    for (int i = 0; i < 10; ++i) {
        m_client->playError();
        advance(60);
    }
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 13u);
    EXPECT_EQ(manager().reConnectCount(), 6);
}

TEST_F(SocketIOManagerTest, AFailedFirstConnectIsRetriedButNotWhileTheNetworkIsDown)
{
    // Before the first accepted login nobody watches the network: a refused connect is
    // tried again all the same.
    m_client->playError();
    advance(5);
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 1u);

    // Once the monitor runs and finds no network, errors wait for the network to come back;
    // disconnects retry always.
    int status = kit::Reachability::kNotReachable;
    kit::Reachability::shared().setProbe([&] { return status; });
    connectAndAnnounce();
    ASSERT_TRUE(kit::Reachability::shared().isRunning());
    kit::Reachability::shared().check();
    m_client->connected = false;
    m_client->playError();
    advance(30);
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 1u);
    m_client->playDisconnected();
    advance(5);
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 2u);

    // A network that comes back connects at once; an unreachable one does not.
    auto& center = kit::NotificationCenter::defaultCenter();
    center.post(kit::Reachability::kChangedNotification, nullptr, { { "status", 0 } });
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 2u);
    center.post(kit::Reachability::kChangedNotification, nullptr, { { "status", 1 } });
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->connects.size(), 3u);
}

TEST_F(SocketIOManagerTest, CmdForcesTheLogoutWithoutReconnecting)
{
    connectAndAnnounce();
    int logouts = 0;
    kit::NotificationCenter::defaultCenter().addObserver(
        this, "LogoutBySystemNotification", [&](const kit::Notification& note) {
            EXPECT_EQ(note.object, nullptr);
            EXPECT_FALSE(Zun_Application::sharedApplication().isLogin());
            ++logouts;
        });
    m_client->playEvent("cmd", json::array({ json::object() }));
    EXPECT_EQ(m_toasts, std::vector<std::string> { "您的账号在别处登录,您被强制登出" });
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(Zun_Application::sharedApplication().isLogin());
    EXPECT_FALSE(Zun_Application::sharedApplication().userid());
    manager().waitUntilIdle();
    EXPECT_EQ(m_client->names(), (std::vector<std::string> { "logout", "<disconnect>" }));
    EXPECT_TRUE(m_client->sent[0].args.empty());
    EXPECT_FALSE(m_client->sent[0].acknowledgement);

    m_client->playDisconnected();
    EXPECT_FALSE(manager().disconnectForced());
    advance(30);
    manager().waitUntilIdle();
    EXPECT_TRUE(m_client->connects.empty());
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(SocketIOManagerTest, ALogoutWhileDownIsConsumedByTheNextDisconnect)
{
    manager().disConnectSocket();
    EXPECT_TRUE(manager().disconnectForced());
    m_client->playConnected();
    m_client->playDisconnected();
    EXPECT_FALSE(manager().disconnectForced());
    advance(10);
    manager().waitUntilIdle();
    EXPECT_TRUE(m_client->connects.empty());
}

TEST_F(SocketIOManagerTest, ReceivedMessagesGoToADelegateThatAnswersThem)
{
    json message = { { "fromid", "7" }, { "message", "hello" } };
    m_client->playEvent("privateMsg", json::array({ message }));
    m_client->playEvent("file", json::array({ message }));
    m_client->playEvent("other", json::array({ message }));
    m_client->playEvent("privateMsg", json::array({ "not an object" }));
    EXPECT_EQ(m_receiver->received, (std::vector<json> { message, message }));

    m_receiver->responds = false;
    m_client->playEvent("privateMsg", json::array({ message }));
    EXPECT_EQ(m_receiver->received.size(), 2u);

    // The delegate is held weakly: once gone, nothing is delivered and nothing breaks.
    m_receiver.reset();
    EXPECT_FALSE(manager().delegate());
    m_client->playEvent("privateMsg", json::array({ message }));
    manager().sendMessage(message);
    advance(31);
    m_receiver = std::make_shared<RecordingReceiver>();
}

}
}
