// What the base fixture puts back between two tests that share a process: the signed-in
// session and the provider logins, read anew from the new test's home, the progress
// indicator with its text, and the audio session, whose next activation starts the sound
// system with the driver the environment names then. Whatever a test leaves behind, the
// next one starts as if it ran alone.

#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/WeiXinManager.h"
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

}
}
