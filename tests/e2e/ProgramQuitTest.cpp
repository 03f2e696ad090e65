// The program itself ends with status 0 when a person quits it after opening the message
// list and a conversation, by the window's close button or by SIGTERM. It starts against
// the sample community as scripts/run starts it, signed in with the sample account, whose
// welcome message arrives unread; the clicks reach its window through the X server as a
// mouse's would. The sanitizers of the test build may hide a fault at exit; with
// ZUN_E2E_PROGRAM=build/release/zun the test runs the release build instead.

#include "CommunityFixture.h"

#include "Common/LoginManager/LoginManager.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "support/ChildProcess.h"
#include "support/XvfbServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>

namespace zun::test {
namespace {

enum class Quit { CloseButton, Terminate };

class ProgramQuitTest : public CommunityFixture, public testing::WithParamInterface<Quit> {
protected:
    // Starts the program in a window of one pixel per point, pointed at the sample
    // community, with this test's home as its own.
    void startProgram()
    {
        // ZUN_E2E_PROGRAM names another build of the program, such as the release build,
        // whose faults at exit the sanitizers of this build may hide.
        const char* other = std::getenv("ZUN_E2E_PROGRAM");
        std::string origin = community().origin();
        m_program = std::make_unique<ChildProcess>(std::vector<std::string> { other && *other ? other : ZUN_PROGRAM },
            std::vector<std::string> { "ZUN_HOME=" + home().string(), "ZUN_windowScale=1",
                "ZUN_apiBaseURL=" + origin + "/index.php?s=API", "ZUN_mediaBaseURL=" + origin,
                "ZUN_chatMediaBaseURL=" + origin, "ZUN_webSiteURL=" + origin + "/",
                "ZUN_messageServerHost=127.0.0.1:" + std::to_string(community().port()) });
        ASSERT_GT(m_program->pid(), 0);
    }

    // The picture of the window once it has not changed for half a second and differs
    // from `before`; empty when that did not happen in time.
    std::vector<std::uint32_t> settledPicture(const std::vector<std::uint32_t>& before = {})
    {
        std::vector<std::uint32_t> last;
        auto since = std::chrono::steady_clock::now();
        bool settled = runUntil(
            [&] {
                auto now = m_xvfb->pixels(m_window);
                if (now != last) {
                    last = std::move(now);
                    since = std::chrono::steady_clock::now();
                    return false;
                }
                return !last.empty() && last != before
                    && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
            },
            60);
        return settled ? last : std::vector<std::uint32_t> {};
    }

    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<ChildProcess> m_program;
    unsigned long m_window = 0;
};

TEST_P(ProgramQuitTest, EndsWithStatusZeroAfterTheMessageListAndAConversation)
{
    std::string error;
    m_xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(m_xvfb) << error;

    // Where the person clicks: the games home's message button and the first row of the
    // message list, as this build lays them out (points are pixels at scale 1).
    auto games = show(GameViewController::create());
    auto button = games->messageBtn();
    ASSERT_TRUE(button);
    kit::Rect onButton = button->convertRectTo(button->bounds(), nullptr);
    auto list = show(MessageViewController::create());
    auto table = list->baseTableView();
    ASSERT_TRUE(table);
    kit::Rect onTable = table->convertRectTo(table->bounds(), nullptr);

    // The account signed in on an earlier run; the program signs in again at its start.
    kit::UserDefaults::standard().setBool("loginStatus", true);
    kit::UserDefaults::standard().setInteger("loginType", LoginManager::kLoginTypeAccount);
    kit::UserDefaults::standard().setString("account", kPhone);
    ASSERT_TRUE(kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, kPassword));

    startProgram();
    ASSERT_TRUE(runUntil([&] { return (m_window = m_xvfb->windowOf(m_program->pid())) != 0; }, 60)) << "no window";
    ASSERT_TRUE(runUntil([&] { return community().count(R"("event":"login","userid":"10001")") == 1; }, 60))
        << "the program did not sign in";
    auto home = settledPicture();
    ASSERT_FALSE(home.empty()) << "the games home did not settle";

    m_xvfb->click(m_window, static_cast<int>(onButton.midX()), static_cast<int>(onButton.midY()));
    auto messages = settledPicture(home);
    ASSERT_FALSE(messages.empty()) << "the message list did not open";
    m_xvfb->click(m_window, static_cast<int>(onTable.midX()),
        static_cast<int>(onTable.minY() + MessageViewController::kRowHeight / 2));
    ASSERT_FALSE(settledPicture(messages).empty()) << "the conversation did not open";

    if (GetParam() == Quit::CloseButton)
        m_xvfb->closeWindow(m_window);
    else
        ::kill(m_program->pid(), SIGTERM);
    EXPECT_EQ(m_program->exitStatus(60), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramQuitTest, testing::Values(Quit::CloseButton, Quit::Terminate),
    [](const testing::TestParamInfo<Quit>& way) {
        return way.param == Quit::CloseButton ? std::string("CloseButton") : std::string("Terminate");
    });

}
}
