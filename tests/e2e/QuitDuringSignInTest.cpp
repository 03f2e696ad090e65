// The program itself quit (SIGTERM) during its sign-in, whose answer hands over the long
// texts another account sent while this one was away, which the server hands over only
// once. While the answer arrives, the quit waits for it, the program stores every text and
// ends with status 0, and the next start finds them all: the sample community holds the
// answer's last byte back (its hold rule), dripping blanks, until the test has seen the
// program begin its quit, so that the quit comes during the answer on any machine. While
// the texts are stored, a quit of a short bound keeps what the log says it kept. Before the
// answer begins (the community stalls it), the quit waits for it too.

#include "CommunityFixture.h"

#include "Common/SQLManager/MessageManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"

#include <csignal>
#include <regex>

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

    // The other account sends thirty long texts while this one is away; then the program
    // starts signed in (from an earlier run) with the quit's bound given, and signs in
    // again, and the community sends its answer but for the last byte. The lengths sent.
    std::vector<std::size_t> startWithTheAnswerHeld(const std::string& quitWaitSeconds)
    {
        auto lengths = thirtyLongTexts();
        EXPECT_TRUE(otherAccountSends(lengths, 1418000000)) << "the server refused some of the texts";
        std::string error;
        m_xvfb = XvfbServer::start(error, 640, 1136);
        EXPECT_TRUE(m_xvfb) << error;
        rememberSignedInAccount();
        startProgram({ "ZUN_quitWaitSeconds=" + quitWaitSeconds }, (home() / "program.log").string());
        EXPECT_TRUE(runUntil([&] { return community().count(R"("note":"held Login/loginAPI")") == 1; }, 300))
            << "the sign-in's answer was not sent";
        return lengths;
    }
};

TEST_F(QuitDuringSignInTest, AQuitWhileTheSignInsAnswerArrivesKeepsEveryOfflineMessage)
{
    // The quit's bound is far off: this test is about what it waits for, not how long.
    auto lengths = startWithTheAnswerHeld("3600");
    ASSERT_FALSE(HasFailure());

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

// The quit that comes while the offline texts are being stored, with a bound of one second:
// the program ends with status 0, and what it says it kept is what the next start finds,
// each text whole and in the order sent; when it stored them all before the quit, all are
// there.
TEST_F(QuitDuringSignInTest, AQuitWhileTheOfflineTextsAreStoredKeepsWhatItSaysItKept)
{
    auto lengths = startWithTheAnswerHeld("1");
    ASSERT_FALSE(HasFailure());
    fetch(community().origin() + "/rewrite/release");
    ASSERT_TRUE(runUntil([&] { return readOutput().find("login: storing ") != std::string::npos; }, 300))
        << readOutput();

    ::kill(m_program->pid(), SIGTERM);
    ASSERT_EQ(m_program->exitStatus(600), 0) << readOutput();

    // The store of the next start holds what the log says was kept: the texts of the other
    // account come first in the order sent, each whole, and none is missing before the
    // last one kept.
    auto output = readOutput();
    Zun_Application::sharedApplication().setUserid(std::string(kUid));
    auto& app = Zun_Application::sharedApplication();
    auto stored = app.readAllMessageByUid(kOtherUid);
    ASSERT_LE(stored.size(), lengths.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto& message = stored[i]->message;
        ASSERT_TRUE(message);
        EXPECT_TRUE(*message == sentText(i, lengths[i])) << "text " << i;
    }
    std::size_t rows = 0;
    for (auto const& partner : MessageManager::sharedInstance().readAllMessageSender())
        rows += app.readAllMessageByUid(partner->uid.value_or("")).size();
    static const std::regex lost(R"(offline chat messages: ([0-9]+) of ([0-9]+) are stored; ([0-9]+) )");
    std::smatch match;
    if (std::regex_search(output, match, lost)) {
        EXPECT_EQ(rows, std::stoul(match[1])) << output;
        EXPECT_EQ(std::stoul(match[1]) + std::stoul(match[3]), std::stoul(match[2])) << output;
    } else {
        EXPECT_EQ(stored.size(), lengths.size()) << output;
    }
}

// The quit that comes after the sign-in's request was taken, while its answer has not
// begun (the community stalls it), waits for it as well: the community handed the texts
// over when it took the request, and the next start finds them all.
class QuitBeforeTheSignInsAnswerTest : public ProgramFixture {
protected:
    QuitBeforeTheSignInsAnswerTest()
    {
        m_rewrite = "stall=20,only=Login/loginAPI";
        m_watchdogSeconds = 600;
    }
};

TEST_F(QuitBeforeTheSignInsAnswerTest, AQuitBeforeTheSignInsAnswerBeginsKeepsEveryOfflineText)
{
    std::vector<std::size_t> lengths(30, 1000);
    ASSERT_TRUE(otherAccountSends(lengths, 1418000000)) << "the server refused some of the texts";
    std::string error;
    m_xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(m_xvfb) << error;

    rememberSignedInAccount();
    startProgram({ "ZUN_quitWaitSeconds=300" }, (home() / "program.log").string());
    ASSERT_TRUE(runUntil([&] { return community().count(R"("note":"stalling Login/loginAPI")") == 1; }, 300))
        << "the sign-in was not sent";
    ::kill(m_program->pid(), SIGTERM);
    ASSERT_EQ(m_program->exitStatus(600), 0) << readOutput();

    Zun_Application::sharedApplication().setUserid(std::string(kUid));
    auto stored = Zun_Application::sharedApplication().readAllMessageByUid(kOtherUid);
    ASSERT_EQ(stored.size(), lengths.size()) << readOutput();
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(stored[i]->message, sentText(i, lengths[i])) << "text " << i;
    EXPECT_EQ(community().count(R"("action":"Login/loginAPI")"), 1);
}

}
}
