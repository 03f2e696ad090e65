// The client against a community that turns the network hostile around the sign-in and the
// chat (tests/peers/community/rewrite.js): a login answer with thousands of partners, a
// login redirected to another host, offline pictures whose downloads never end, a message
// server that floods heartbeats and never reads, and pictures that arrive a byte at a time.

#include "CommunityFixture.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Model/Message/MessageItem.h"
#include "View/Cell/GameVideoView.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TableView.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

namespace zun::test {
namespace {

// The shell against the community with the rules given at construction.
class HostileNetworkTest : public ShellFixture {
protected:
    explicit HostileNetworkTest(std::string rules) { m_rewrite = std::move(rules); }

    bool signIn()
    {
        LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
        return runUntil([] { return Zun_Application::sharedApplication().isLogin(); }, 30);
    }
    // The most connections the community saw open at once.
    int peakConnections()
    {
        static const std::regex peak(R"("event":"peak","connections":(\d+))");
        int most = 0;
        for (const auto& line : community().lines()) {
            std::smatch match;
            if (std::regex_search(line, match, peak))
                most = std::max(most, std::stoi(match[1]));
        }
        return most;
    }
};

class ManyPartnersTest : public HostileNetworkTest {
protected:
    ManyPartnersTest()
        : HostileNetworkTest("partners=3000,only=Login/loginAPI")
    {
    }
};

// Thousands of partners, each with a head picture to fetch: the client keeps to a few
// connections to the server, and a conversation opens.
TEST_F(ManyPartnersTest, TheClientKeepsToAFewConnectionsAndAConversationOpens)
{
    launch();
    auto home = visible<GameViewController>();
    ASSERT_TRUE(home);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(runUntil([] { return Zun_Application::sharedApplication().messageList().size() >= 3000; }, 30));
    settle();
    ASSERT_TRUE(home->messageBtn());
    tap(*home->messageBtn());
    settle();
    auto list = visible<MessageViewController>();
    ASSERT_TRUE(list);
    kit::Rect onTable = list->baseTableView()->convertRectTo(list->baseTableView()->bounds(), nullptr);
    // A finger strokes down the list a few screens: each brings its rows' head pictures,
    // which the community answers slowly, so that their requests overlap.
    for (int stroke = 0; stroke < 8; ++stroke) {
        window()->drag({ onTable.midX(), onTable.maxY() - 20 }, { onTable.midX(), onTable.minY() + 20 });
        runFor(0.2);
    }
    settle();
    EXPECT_GT(list->baseTableView()->contentOffset().y, 0);
    tap(kit::Point { onTable.midX(), onTable.minY() + MessageViewController::kRowHeight / 2 });
    settle();
    auto chat = visible<ChatViewController>();
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->bottom_bg());
    // The program's connections to the community: eight for its requests, and the channel's.
    EXPECT_LE(peakConnections(), 12);
}

class RedirectedLoginTest : public HostileNetworkTest {
protected:
    RedirectedLoginTest()
        : HostileNetworkTest("redirect,only=Login/loginAPI")
    {
    }
};

// The login is redirected to the same server under another host name: the client does not
// send the password there, and the login fails as a network error.
TEST_F(RedirectedLoginTest, ThePasswordIsNotSentToTheOtherHost)
{
    launch();
    LoginManager::sharedInstance().zunoLoginWithAccount(kPhone, kPassword);
    EXPECT_TRUE(runUntil([] { return kit::ProgressHUD::isVisible() && kit::ProgressHUD::status() == "网络错误"; }, 20));
    settle(1);
    EXPECT_EQ(community().count(R"("action":"Login/loginAPI")"), 1);
    EXPECT_FALSE(Zun_Application::sharedApplication().isLogin());
    EXPECT_FALSE(kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount));
}

class StalledOfflineFilesTest : public HostileNetworkTest {
protected:
    StalledOfflineFilesTest()
        : HostileNetworkTest("stallfiles=3,only=Login/loginAPI")
    {
    }
};

// Offline pictures whose downloads never end: the sign-in is whole at once (the account is
// kept, so a quit now keeps the person signed in, and the channel signs in), and the
// messages are stored, their pictures still coming.
TEST_F(StalledOfflineFilesTest, TheSignInDoesNotWaitForThem)
{
    launch();
    ASSERT_TRUE(signIn());
    EXPECT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") >= 1; }, 20))
        << "the channel did not sign in";
    EXPECT_EQ(community().count(R"("event":"stalled")"), 1) << "the first picture is still coming";
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("loginStatus"));
    EXPECT_EQ(kit::UserDefaults::standard().stringForKey("account"), kPhone);
    EXPECT_EQ(kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount), kPassword);
    auto stored = Zun_Application::sharedApplication().readAllMessageByUid("199999");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const auto& m) { return m->status == 1; }), 3);
    EXPECT_TRUE(std::any_of(
        stored.begin(), stored.end(), [](const auto& m) { return m->message == std::string("图片之后的一句话"); }));
}

class FloodingChatTest : public HostileNetworkTest {
protected:
    // Each flood keeps the client busy for seconds until it has queued twice the largest
    // frame, and the test waits for several; on a loaded machine that is minutes, and only
    // a hang should end it.
    FloodingChatTest()
        : HostileNetworkTest("flood")
    {
        m_watchdogSeconds = 600;
    }
};

// The resident memory of this process, in MiB.
long residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6)) / 1024;
    return 0;
}

// A message server that floods heartbeats and never reads: the client drops the
// connection instead of keeping its answers without end, and connects again after the
// usual wait.
TEST_F(FloodingChatTest, TheClientDropsThePeerAndConnectsAgain)
{
    launch();
    long before = residentMiB();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"flood")") >= 1; }, 30)) << "no channel";
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"flood-end")") >= 1; }, 300))
        << "the client kept the connection";
    // The reconnect waits on the app's clock.
    bool again = false;
    for (int step = 0; step < 20 && !again; ++step) {
        advance(5);
        again = runUntil([&] { return community().count(R"("event":"flood")") >= 2; }, 3);
    }
    EXPECT_TRUE(again) << "the client did not connect again";
    EXPECT_LT(residentMiB() - before, 400);
}

// A server that floods every connection soon after it came up: each drop is tried again
// after a longer wait than the last, not every five seconds for as long as it lasts.
TEST_F(FloodingChatTest, AFloodOnEveryConnectionIsTriedAgainAfterAGrowingWait)
{
    launch();
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"flood-end")") >= 1; }, 300))
        << "the client kept the connection";
    // Two minutes on the app's clock, in steps that let each new connection flood and end.
    for (int step = 0; step < 24; ++step) {
        advance(5);
        runFor(0.3);
        int floods = community().count(R"("event":"flood")");
        // Every flood ends in a drop, however long the client takes to fill its queue.
        runUntil([&] { return community().count(R"("event":"flood-end")") >= floods; }, 300);
    }
    // Every five seconds would be 24 more connections; waits of 5, 10, 20 and 40 seconds
    // leave four more in two minutes.
    int connections = community().count(R"("event":"flood")");
    EXPECT_GE(connections, 3) << "the client stopped trying";
    EXPECT_LE(connections, 6) << "the client did not back off";
}

class DrippingPicturesTest : public HostileNetworkTest {
protected:
    DrippingPicturesTest()
        : HostileNetworkTest("drip=20")
    {
    }
};

// Every picture arrives a byte every 20 ms, so the games home's pictures hold their
// connections for minutes: a video tapped meanwhile still asks for its detail and the
// videos beside it at once.
TEST_F(DrippingPicturesTest, AVideoTappedWhilePicturesDripAsksForItsDetailAtOnce)
{
    launch();
    ASSERT_TRUE(visible<GameViewController>());
    std::shared_ptr<GameVideoView> video;
    auto shownVideo = [&] {
        window()->layoutIfNeeded();
        for (const auto& view : findAll<GameVideoView>()) {
            auto frame = view->convertRectTo(view->bounds(), nullptr);
            if (view->vid() && frame.maxY() < 500 && frame.minY() > 0)
                video = view;
        }
        return static_cast<bool>(video);
    };
    ASSERT_TRUE(runUntil(shownVideo, 60)) << "the games home shows no video";
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"dripping")") >= 6; }, 60))
        << "the games home asked for too few pictures";
    tap(*video);
    ASSERT_TRUE(runUntil([&] { return static_cast<bool>(visible<GameVideoPlayerViewController>()); }, 30));
    EXPECT_TRUE(runUntil(
        [&] {
            return community().count(R"("action":"Video/getVideoDetailAPI")") >= 1
                && community().count(R"("action":"Video/getYouWillLikeVideoAPI")") >= 1;
        },
        30))
        << "the video page's requests waited behind the pictures";
    // No picture ends, so each one begun still holds its connection: six at most.
    EXPECT_LE(community().count(R"("event":"dripping")"), 6);
}

}
}
