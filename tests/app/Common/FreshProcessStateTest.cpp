// What the base fixture puts back between two tests that share a process: the signed-in
// session and the provider logins, read anew from the new test's home, the progress
// indicator with its text, the audio session, whose next activation starts the sound
// system with the driver the environment names then, and the real-time channel. Whatever
// a test leaves behind, the next one starts as if it ran alone.

#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/WeiXinManager.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/media/AudioSession.h"
#include "kit/ui/ProgressHUD.h"
#include "support/Fixture.h"

#include <cstdlib>

namespace zun::test {
namespace {

class FreshProcessStateTest : public Fixture {
protected:
    // What happens between two tests of one process.
    void startTheNextTest()
    {
        TearDown();
        SetUp();
    }
};

TEST_F(FreshProcessStateTest, TheNextTestSeesNothingOfWhatTheLastOneLeft)
{
    auto& session = kit::AudioSession::sharedInstance();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    kit::UserDefaults::standard().setBool("loginStatus", true);
    ASSERT_TRUE(LoginManager::sharedInstance().loginStatus());
    WeiXinManager::sharedInstance().setWxlogin(true);
    kit::ProgressHUD::showWithStatus("登录中...");
    ASSERT_TRUE(session.setCategory(kit::AudioSession::Category::PlayAndRecord));
    ASSERT_TRUE(session.setActive(true));

    startTheNextTest();

    EXPECT_FALSE(LoginManager::sharedInstance().loginStatus()) << "the new home stores no login";
    EXPECT_FALSE(WeiXinManager::sharedInstance().wxlogin());
    EXPECT_FALSE(kit::ProgressHUD::isVisible());
    EXPECT_EQ(kit::ProgressHUD::status(), "");
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.category(), kit::AudioSession::Category::SoloAmbient);
    // The sound system starts anew, so a driver that does not exist fails the activation.
    ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    EXPECT_FALSE(session.setActive(true));
    ::unsetenv("SDL_AUDIODRIVER");
}

// A channel that failed to connect waits for its reconnect on the run loop, whose timers
// go with the test: the next test's channel has no reconnect under way that would never
// come, and is not left marked as disconnected on purpose.
TEST_F(FreshProcessStateTest, TheNextTestsChannelHasNoReconnectUnderWay)
{
    auto& channel = SocketIOManager::sharedManager();
    // A port nobody listens on.
    kit::Settings::set("messageServerHost", "127.0.0.1:1");
    Zun_Application::sharedApplication().setUserid("7");
    Zun_Application::sharedApplication().setIsLogin(true);
    channel.connectSocket();
    ASSERT_TRUE(runUntil([&] { return channel.reconnectPending(); }));
    channel.disConnectSocket();
    ASSERT_TRUE(channel.disconnectForced());

    startTheNextTest();

    EXPECT_FALSE(channel.reconnectPending());
    EXPECT_FALSE(channel.disconnectForced());
}

}
}
