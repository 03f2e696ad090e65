// The program itself quit (SIGTERM) while the sign-in's answer arrives, the answer that
// hands over the thirty long texts another account sent while this one was away: the
// quit waits for the answer, the program stores every text and ends with status 0, and
// the next start finds them all, though the server hands them over only once. The sample
// community holds the answer's last byte back (its hold rule), dripping blanks, until the
// test has seen the program begin its quit, so that the quit comes during the answer on
// any machine.

#include "CommunityFixture.h"

#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"

#include <csignal>

namespace zun::test {
namespace {

class QuitDuringSignInTest : public ProgramFixture {
protected:
    QuitDuringSignInTest()
    {
        m_rewrite = "hold,only=Login/loginAPI";
        // The answer is read by a program under the sanitizers, on cores others share.
        m_watchdogSeconds = 900;
    }
};

TEST_F(QuitDuringSignInTest, AQuitWhileTheSignInsAnswerArrivesKeepsEveryOfflineMessage)
{
    auto lengths = thirtyLongTexts();
    ASSERT_TRUE(otherAccountSends(lengths, 1418000000)) << "the server refused some of the texts";
    std::string error;
    m_xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(m_xvfb) << error;

    // The account signed in on an earlier run; the program signs in again at its start.
    // The quit's bound is far off: this test is about what it waits for, not how long.
    rememberSignedInAccount();
    startProgram({ "ZUN_quitWaitSeconds=3600" }, (home() / "program.log").string());
    ASSERT_TRUE(runUntil([&] { return community().count(R"("note":"held Login/loginAPI")") == 1; }, 300))
        << "the sign-in's answer was not sent";

    ::kill(m_program->pid(), SIGTERM);
    EXPECT_TRUE(runUntil(
        [&] { return readOutput().find("quit: waiting up to 3600 s for the sign-in's answer") != std::string::npos; },
        120))
        << readOutput();
    fetch(community().origin() + "/rewrite/release");
    ASSERT_EQ(m_program->exitStatus(600), 0) << readOutput();

    // The next start: the store of the home holds every text whole.
    Zun_Application::sharedApplication().setUserid(std::string(kUid));
    auto stored = Zun_Application::sharedApplication().readAllMessageByUid(kOtherUid);
    ASSERT_EQ(stored.size(), lengths.size()) << readOutput();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const auto& message = stored[i]->message;
        ASSERT_TRUE(message);
        EXPECT_TRUE(*message == sentText(i, lengths[i])) << "text " << i;
    }
    // The server handed them over in the one answer.
    EXPECT_EQ(community().count(R"("action":"Login/loginAPI")"), 1);
}

}
}
