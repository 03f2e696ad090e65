// The program itself ends with status 0 when a person quits it after opening the message
// list and a conversation, by the window's close button or by SIGTERM, and a quit keeps what
// the database held and what it kept in memory. It starts against the sample community as
// scripts/run starts it, signed in with the sample account, whose welcome message arrives
// unread; the clicks reach its window through the X server as a mouse's would. The
// sanitizers of the test build may hide a fault at exit; with
// ZUN_E2E_PROGRAM=build/release/zun the test runs the release build instead.

#include "CommunityFixture.h"

#include "Common/SQLManager/DBManager.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "kit/foundation/Directories.h"
#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "support/OddFiles.h"

#include <SQLiteCpp/Database.h>
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace zun::test {
namespace {

// Starts the program, opens the message list and the first conversation in its window.
class ProgramWalkFixture : public ProgramFixture {
protected:
    // Where the person clicks: the games home's message button and the first row of the
    // message list, as this build lays them out (points are pixels at scale 1).
    void findWhereToClick()
    {
        auto games = show(GameViewController::create());
        auto button = games->messageBtn();
        ASSERT_TRUE(button);
        m_onButton = button->convertRectTo(button->bounds(), nullptr);
        auto list = show(MessageViewController::create());
        auto table = list->baseTableView();
        ASSERT_TRUE(table);
        m_onTable = table->convertRectTo(table->bounds(), nullptr);
    }

    void walkToAConversation()
    {
        waitForWindowAndSignIn();
        auto home = settledPicture({}, std::chrono::milliseconds(500));
        ASSERT_FALSE(home.empty()) << "the games home did not settle";

        m_xvfb->click(m_window, static_cast<int>(m_onButton.midX()), static_cast<int>(m_onButton.midY()));
        auto messages = settledPicture(home, std::chrono::milliseconds(500));
        ASSERT_FALSE(messages.empty()) << "the message list did not open";
        m_xvfb->click(m_window, static_cast<int>(m_onTable.midX()),
            static_cast<int>(m_onTable.minY() + MessageViewController::kRowHeight / 2));
        ASSERT_FALSE(settledPicture(messages, std::chrono::milliseconds(500)).empty())
            << "the conversation did not open";
    }

    kit::Rect m_onButton;
    kit::Rect m_onTable;
};

enum class Quit { CloseButton, Terminate };

class ProgramQuitTest : public ProgramWalkFixture, public testing::WithParamInterface<Quit> { };

TEST_P(ProgramQuitTest, EndsWithStatusZeroAfterTheMessageListAndAConversation)
{
    std::string error;
    m_xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(m_xvfb) << error;
    findWhereToClick();

    // The account signed in on an earlier run; the program signs in again at its start.
    rememberSignedInAccount();
    startProgram();
    walkToAConversation();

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

// What keeps the program's database from being written for a while.
enum class StoreTrouble { NoFileCanGrow, DirectoryAsSharedMemory };

// Starts a program that cannot make any file grow, as on a full disk (root included), and
// is not killed for trying, until lift() lets it write again. This process keeps its own
// limit: only what it starts meanwhile inherits the other.
class NoFileGrowth {
public:
    static void startWithout(const std::function<void()>& start)
    {
        auto signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        rlimit none = limit;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        start();
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, signal);
    }
    static bool lift(pid_t program)
    {
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        return ::prlimit(program, RLIMIT_FSIZE, &limit, nullptr) == 0;
    }
};

class ProgramQuitStoreTest : public ProgramWalkFixture, public testing::WithParamInterface<StoreTrouble> { };

// The program starts on a database file that it cannot write at first, so that the
// greeting and the conversation's read mark are kept in memory; a quit stores them, and
// the file keeps the rows it held: the next start finds both, and nothing set aside.
TEST_P(ProgramQuitStoreTest, TheNextStartFindsTheOldRowsAndWhatTheRunKeptInMemory)
{
    std::string error;
    m_xvfb = XvfbServer::start(error, 640, 1136);
    ASSERT_TRUE(m_xvfb) << error;
    findWhereToClick();
    // The file as an earlier run left it: two messages of another partner and a watched
    // video. Nothing of this process keeps it open while the program runs.
    DBManager::resetSharedInstanceForTesting();
    auto documents = kit::Directories::documents();
    {
        DBManager earlier(documents / "Zun.db");
        ASSERT_TRUE(earlier.insertData(
            nlohmann::json::array(
                { { { "uid", "10002" }, { "message", "old 0" }, { "time", "1418000000" }, { "userid", kUid } },
                    { { "uid", "10002" }, { "message", "old 1" }, { "time", "1418000001" }, { "userid", kUid } } }),
            "MesgTab"));
        ASSERT_TRUE(earlier.insertData(nlohmann::json { { "vid", "1" }, { "title", "watched" } }, "HistoryTab"));
    }
    bool noGrowth = GetParam() == StoreTrouble::NoFileCanGrow;
    if (!noGrowth) {
        ASSERT_TRUE(makeOddFile(documents / "Zun.db-shm", OddKind::Directory));
    }

    rememberSignedInAccount();
    if (noGrowth)
        NoFileGrowth::startWithout([&] { startProgram(); });
    else
        startProgram();
    walkToAConversation();
    if (noGrowth) {
        ASSERT_TRUE(NoFileGrowth::lift(m_program->pid()));
    }
    m_xvfb->closeWindow(m_window);
    EXPECT_EQ(m_program->exitStatus(60), 0);

    SQLite::Database stored((documents / "Zun.db").string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(stored.execAndGet("SELECT count(*) FROM MesgTab WHERE message IN ('old 0', 'old 1')").getInt(), 2);
    EXPECT_EQ(stored.execAndGet("SELECT count(*) FROM MesgTab WHERE message LIKE '欢迎来到祖诺%'").getInt(), 1);
    EXPECT_EQ(stored.execAndGet("SELECT count(*) FROM HistoryTab").getInt(), 1);
    EXPECT_TRUE(setAsideCopies(documents, "Zun.db").empty());
}

INSTANTIATE_TEST_SUITE_P(Troubles, ProgramQuitStoreTest,
    testing::Values(StoreTrouble::NoFileCanGrow, StoreTrouble::DirectoryAsSharedMemory),
    [](const testing::TestParamInfo<StoreTrouble>& trouble) {
        return trouble.param == StoreTrouble::NoFileCanGrow ? std::string("NoFileCanGrow")
                                                            : std::string("DirectoryAsSharedMemory");
    });

}
}
