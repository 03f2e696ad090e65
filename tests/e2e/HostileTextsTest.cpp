// The client against chat texts far larger than any a person types, sent by the other
// sample account through the community's message server (tests/peers/send_texts.js): thirty texts of up to 3,500,000
// ideographs kept for the signed-in account while it was away, which the server hands over
// once in the login answer, and a live text of six megabytes followed by a short one. The
// server acknowledged every one of them to their sender, so each must arrive whole.

#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"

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

}
}
