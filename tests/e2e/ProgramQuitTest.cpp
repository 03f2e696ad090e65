// The program itself ends with status 0 when a person quits it after opening the message
// list and a conversation, by the window's close button or by SIGTERM. It starts against
// the sample community as scripts/run starts it, signed in with the sample account, whose
// welcome message arrives unread; the clicks reach its window through the X server as a
// mouse's would. The sanitizers of the test build may hide a fault at exit; with
// ZUN_E2E_PROGRAM=build/release/zun the test runs the release build instead.

#include "CommunityFixture.h"

#include "Controller/Game/GameViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"

#include <chrono>
#include <csignal>

namespace zun::test {
namespace {

enum class Quit { CloseButton, Terminate };

class ProgramQuitTest : public ProgramFixture, public testing::WithParamInterface<Quit> { };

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
    rememberSignedInAccount();
    startProgram();
    waitForWindowAndSignIn();
    auto home = settledPicture({}, std::chrono::milliseconds(500));
    ASSERT_FALSE(home.empty()) << "the games home did not settle";

    m_xvfb->click(m_window, static_cast<int>(onButton.midX()), static_cast<int>(onButton.midY()));
    auto messages = settledPicture(home, std::chrono::milliseconds(500));
    ASSERT_FALSE(messages.empty()) << "the message list did not open";
    m_xvfb->click(m_window, static_cast<int>(onTable.midX()),
        static_cast<int>(onTable.minY() + MessageViewController::kRowHeight / 2));
    ASSERT_FALSE(settledPicture(messages, std::chrono::milliseconds(500)).empty()) << "the conversation did not open";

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
