// The client against chat texts far larger than any a person types, sent by the other
// sample account through the community's message server: thirty texts of up to 3,500,000
// ideographs kept for the signed-in account while it was away, which the server hands over
// once in the login answer, and a live text of six megabytes followed by a short one. The
// server acknowledged every one of them to their sender, so each must arrive whole.

#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "kit/net/SocketIOClient.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zun::test {
namespace {

using json = nlohmann::json;

// The second sample account (13800000002), which answers no message by itself, on a
// Socket.IO client of its own in this process: it signs in on the message server and sends
// texts to the first account, counting the server's acknowledgements.
class OtherAccount : public kit::SocketIOClientDelegate {
public:
    static constexpr const char* kUid = "10002";

    void connect(int port)
    {
        m_client = kit::SocketIOClient::create();
        m_client->setDelegate(m_self);
        m_client->connect("127.0.0.1", port);
    }
    [[nodiscard]] bool connected() const { return m_client && m_client->isConnected(); }
    void signIn()
    {
        m_client->sendEvent("login", json::array({ { { "userid", kUid }, { "username", "小祖同学" } } }),
            [this](const json&) { ++m_signedIn; });
    }
    [[nodiscard]] int signedIn() const { return m_signedIn; }
    // Sends a text to the first account; its acknowledgement counts as accepted when it is 1.
    void send(const std::string& text, long time)
    {
        json message = { { "fromid", kUid }, { "from", "小祖同学" }, { "toid", "10001" }, { "to", "祖诺玩家" },
            { "time", std::to_string(time) }, { "message", text } };
        m_client->sendEvent("privateMsg", json::array({ message }), [this](const json& args) {
            ++m_answered;
            if (args.is_array() && !args.empty() && args[0] == 1)
                ++m_accepted;
        });
    }
    [[nodiscard]] int answered() const { return m_answered; }
    [[nodiscard]] int accepted() const { return m_accepted; }
    void close()
    {
        if (m_client)
            m_client->disconnectForced();
        m_client.reset();
    }

    // Kept by the test; the client holds it weakly.
    std::shared_ptr<OtherAccount> m_self;

private:
    std::shared_ptr<kit::SocketIOClient> m_client;
    int m_signedIn = 0;
    int m_answered = 0;
    int m_accepted = 0;
};

// `count` ideographs, three bytes each.
std::string ideographs(std::size_t count, const char* ideograph = "字")
{
    std::string text;
    text.reserve(3 * count);
    for (std::size_t i = 0; i < count; ++i)
        text += ideograph;
    return text;
}

class HostileTextsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        m_other = std::make_shared<OtherAccount>();
        m_other->m_self = m_other;
    }
    void TearDown() override
    {
        m_other->close();
        m_other->m_self.reset();
        m_other.reset();
        ShellFixture::TearDown();
    }
    void signInTheOtherAccount()
    {
        m_other->connect(community().port());
        ASSERT_TRUE(runUntil([&] { return m_other->connected(); }, 30)) << "the other account did not connect";
        m_other->signIn();
        ASSERT_TRUE(runUntil([&] { return m_other->signedIn() == 1; }, 30));
    }
    // The texts stored for the conversation with the other account, by their time.
    std::vector<std::shared_ptr<MessageItem>> storedTexts()
    {
        return Zun_Application::sharedApplication().readAllMessageByUid(OtherAccount::kUid);
    }

    std::shared_ptr<OtherAccount> m_other;
};

// Thirty texts of 20,000 to 3,500,000 ideographs, growing by a like factor each, wait for
// the first account: its login answer carries all of them (about 64 MB), far past the
// bound of a list's answer. The sign-in takes them at the first try, stores each whole,
// and the server has none left for a second sign-in.
TEST_F(HostileTextsTest, ThirtyLongTextsKeptWhileAwayArriveWholeAtTheFirstSignIn)
{
    signInTheOtherAccount();
    constexpr int kTexts = 30;
    const double growth = std::pow(3'500'000.0 / 20'000.0, 1.0 / (kTexts - 1));
    std::vector<std::size_t> lengths;
    for (int i = 0; i < kTexts; ++i)
        lengths.push_back(i == kTexts - 1 ? 3'500'000 : static_cast<std::size_t>(20'000 * std::pow(growth, i)));
    // Each text starts with its number, so that a mix-up shows.
    const std::string longest = ideographs(lengths.back());
    auto textOf = [&](int i) { return std::to_string(i) + longest.substr(0, 3 * lengths[std::size_t(i)]); };
    for (int i = 0; i < kTexts; ++i)
        m_other->send(textOf(i), 1418000000 + i);
    ASSERT_TRUE(runUntil([&] { return m_other->answered() == kTexts; }, 120));
    ASSERT_EQ(m_other->accepted(), kTexts) << "the server refused some of the texts";

    launch();
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 120)) << "the sign-in failed";
    EXPECT_EQ(community().count(R"("action":"Login/loginAPI")"), 1);
    auto stored = storedTexts();
    ASSERT_EQ(stored.size(), std::size_t(kTexts));
    for (int i = 0; i < kTexts; ++i) {
        const auto& message = stored[std::size_t(i)]->message;
        ASSERT_TRUE(message);
        EXPECT_EQ(message->size(), textOf(i).size()) << "text " << i;
        EXPECT_TRUE(*message == textOf(i)) << "text " << i;
    }
    // The channel signs the account in, as after any sign-in.
    EXPECT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") == 1; }, 30));
}

// A text of 2,000,000 ideographs (6 MB) and a short one after it, sent while the first
// account is connected: both arrive and are stored, on the connection they came by.
TEST_F(HostileTextsTest, ALiveTextOfSixMegabytesAndTheOneAfterItArrive)
{
    launch();
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 30));
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") == 1; }, 30))
        << "the channel did not sign in";
    signInTheOtherAccount();

    const std::string large = "1" + ideographs(2'000'000);
    m_other->send(large, 1418000001);
    m_other->send("大消息之后的一句话", 1418000002);
    ASSERT_TRUE(runUntil([&] { return m_other->answered() == 2; }, 60));
    ASSERT_EQ(m_other->accepted(), 2);

    ASSERT_TRUE(runUntil([&] { return storedTexts().size() >= 2; }, 60)) << "the texts did not arrive";
    auto stored = storedTexts();
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored[0]->message && stored[1]->message);
    EXPECT_EQ(stored[0]->message->size(), large.size());
    EXPECT_TRUE(*stored[0]->message == large);
    EXPECT_EQ(*stored[1]->message, "大消息之后的一句话");
    // The channel stayed up: the account announced itself once.
    EXPECT_TRUE(SocketIOManager::sharedManager().isConnected());
    EXPECT_EQ(community().count(R"("event":"login","userid":"10001")"), 1);
}

}
}
