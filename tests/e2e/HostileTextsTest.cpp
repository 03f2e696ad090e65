// The client against chat texts far larger than any a person types, sent by the other
// sample account through the community's message server (tests/peers/send_texts.js): thirty texts of up to 3,500,000
// ideographs kept for the signed-in account while it was away, which the server hands over
// once in the login answer, and a live text of six megabytes followed by a short one. The
// server acknowledged every one of them to their sender, so each must arrive whole. A live
// text larger than the channel takes is read past on either transport, and the connection
// carries the texts after it.

#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "kit/net/SocketIOClient.h"
#include "kit/ui/Application.h"
#include "support/ResidentMemory.h"
#include "support/StderrTap.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zun::test {
namespace {

class HostileTextsTest : public ShellFixture {
protected:
    // The texts stored for the conversation with the other account, by their time.
    static std::vector<std::shared_ptr<MessageItem>> storedTexts()
    {
        return Zun_Application::sharedApplication().readAllMessageByUid(kOtherUid);
    }
    // Starts the app and signs the first account in, with its channel on the transport.
    void signInOn(kit::SocketIOClient::Transport transport)
    {
        launch();
        SocketIOManager::sharedManager().socketIO()->setPreferredTransport(transport);
        LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
        ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 30));
        ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") == 1; }, 30))
            << "the channel did not sign in";
        ASSERT_EQ(SocketIOManager::sharedManager().socketIO()->transport(), transport);
    }
};

// Texts past the channel's bound move slowly through the node peers on a loaded machine;
// only a hang should end these tests.
class OversizedLiveTextTest : public HostileTextsTest {
protected:
    OversizedLiveTextTest()
    {
        m_watchdogSeconds = 600;
        m_senderSeconds = 300;
    }

    // After the texts came, the channel is still the one that signed in, and the large ones
    // were read past in far less memory than they take.
    void expectKeptUpWithout(long residentBefore, std::size_t largeBytes, int dropped)
    {
        EXPECT_TRUE(SocketIOManager::sharedManager().isConnected());
        EXPECT_EQ(community().count(R"("event":"login","userid":"10001")"), 1) << "the channel connected again";
        EXPECT_EQ(m_log.count("was dropped"), dropped);
        // The app's own line, which a client of an earlier test cannot write.
        EXPECT_EQ(m_log.count("channel: disconnected"), 0);
        EXPECT_LT(peakResidentKiB() - residentBefore, static_cast<long>(largeBytes / 1024 / 4))
            << "a large text was kept";
    }

    // Waits until done() holds, or the channel went down, which ends the wait at once.
    bool waitKeepingUp(const std::function<bool()>& done)
    {
        return runUntil([&] { return done() || m_log.count("channel: disconnected") > 0; }, 300) && done();
    }

    StderrTap m_log;
};

// Thirty texts of 20,000 to 3,500,000 ideographs, growing by a like factor each, wait for
// the first account: its login answer carries all of them (about 64 MB), far past the
// bound of a list's answer. The sign-in takes them at the first try, stores each whole,
// and the server has none left for a second sign-in.
TEST_F(HostileTextsTest, ThirtyLongTextsKeptWhileAwayArriveWholeAtTheFirstSignIn)
{
    auto lengths = thirtyLongTexts();
    const std::size_t kTexts = lengths.size();
    ASSERT_TRUE(otherAccountSends(lengths, 1418000000)) << "the server refused some of the texts";

    launch();
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 60)) << "the sign-in failed";
    // The texts are stored off the main thread after the sign-in; the quit's wait for them
    // ends with the last one.
    ASSERT_TRUE(runUntil([] { return kit::Application::sharedApplication().backgroundTaskCount() == 0; }, 120))
        << "the texts were not stored";
    EXPECT_EQ(community().count(R"("action":"Login/loginAPI")"), 1);
    auto stored = storedTexts();
    ASSERT_EQ(stored.size(), kTexts);
    for (std::size_t i = 0; i < kTexts; ++i) {
        const auto& message = stored[i]->message;
        ASSERT_TRUE(message);
        auto sent = sentText(i, lengths[i]);
        EXPECT_EQ(message->size(), sent.size()) << "text " << i;
        EXPECT_TRUE(*message == sent) << "text " << i;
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

    ASSERT_TRUE(otherAccountSends({ 2'000'000, 9 }, 1418000001));
    ASSERT_TRUE(runUntil([&] { return storedTexts().size() >= 2; }, 30)) << "the texts did not arrive";
    auto stored = storedTexts();
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored[0]->message && stored[1]->message);
    EXPECT_EQ(stored[0]->message->size(), sentText(0, 2'000'000).size());
    EXPECT_TRUE(*stored[0]->message == sentText(0, 2'000'000));
    EXPECT_EQ(*stored[1]->message, sentText(1, 9));
    // The channel stayed up: the account announced itself once.
    EXPECT_TRUE(SocketIOManager::sharedManager().isConnected());
    EXPECT_EQ(community().count(R"("event":"login","userid":"10001")"), 1);
}

// A text of 12,000,000 ideographs (36 MB), then a short one, over the WebSocket: the large
// one is dropped with one line in the log, the connection stays, and the short one arrives
// and is stored.
TEST_F(OversizedLiveTextTest, OverTheWebSocketTheTextAfterTheLargeOneArrives)
{
    signInOn(kit::SocketIOClient::Transport::WebSocket);
    resetPeakResident();
    long before = residentKiB();
    constexpr std::size_t kLength = 12'000'000;
    ASSERT_TRUE(otherAccountSends({ kLength, 9 }, 1418000100)) << "the server refused the texts";
    ASSERT_TRUE(waitKeepingUp([&] { return !storedTexts().empty(); })) << "the short text did not arrive";
    EXPECT_TRUE(runUntil([&] { return m_log.count("was dropped") == 1; }));
    auto stored = storedTexts();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0]->message);
    EXPECT_EQ(*stored[0]->message, sentText(1, 9));
    expectKeptUpWithout(before, 3 * kLength, 1);
}

// Over polling, as where no WebSocket gets through: two texts of 34 MB, each read past, and
// a short one sent after them arrives on the same connection.
TEST_F(OversizedLiveTextTest, OverPollingTheTextAfterTwoLargeOnesArrives)
{
    signInOn(kit::SocketIOClient::Transport::Polling);
    resetPeakResident();
    long before = residentKiB();
    constexpr std::size_t kLength = 11'400'000;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(otherAccountSends({ kLength }, 1418000200 + i)) << "the server refused text " << i;
        ASSERT_TRUE(waitKeepingUp([&] { return m_log.count("was dropped") == i + 1; })) << "text " << i;
    }
    ASSERT_TRUE(otherAccountSends({ 9 }, 1418000202));
    ASSERT_TRUE(waitKeepingUp([&] { return !storedTexts().empty(); })) << "the short text did not arrive";
    auto stored = storedTexts();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0]->message);
    EXPECT_EQ(*stored[0]->message, sentText(0, 9));
    expectKeptUpWithout(before, 3 * kLength, 2);
}

}
}
