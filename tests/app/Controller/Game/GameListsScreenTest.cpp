// The rankings and a video class's list: each ranking keeps its own list, page and footer,
// a ranking's late answer is filed under the ranking it was asked for, and a class's
// videos come two to a row.

#include "Controller/Game/GameStoreViewController.h"
#include "Controller/Game/MoreGameViewController.h"
#include "Controller/Game/TopGameViewController.h"
#include "GameScreenTestSupport.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/BoutiqueVideoCell.h"
#include "View/CustomView/BoutiqueVideoView.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/ui/TableView.h"

namespace zun::test {
namespace {

constexpr const char* kListsRanking = "/Category/getHotRankingGamesAPI";
constexpr const char* kClass = "/Other/getListByClass";

class GameListsScreenTest : public GameScreenFixture {
protected:
    // Counts the games in a ranking's list, treating a list not yet loaded, or one whose body is
    // missing, as zero.
    static std::size_t count(const std::shared_ptr<HotGameObject>& list)
    {
        return list && list->body ? list->body->size() : 0;
    }
    // True only when the screen has a loading footer and that very view is the table's footer; a
    // screen with no footer view counts as hidden.
    static bool footerShown(const BaseViewController& screen)
    {
        auto footer = screen.refreshFootView();
        return footer && screen.baseTableView()->tableFooterView() == footer;
    }
};

TEST_F(GameListsScreenTest, EachRankingKeepsItsOwnListPageAndFooter)
{
    // Ranking 1 answers a full page of 20 games, equal to the limit asked for, while ranking 2
    // answers only games 40 to 43.
    server().answerJSON(apiRoute(kListsRanking) + "&type=1", gamesAnswer(20));
    server().answerJSON(apiRoute(kListsRanking) + "&type=2", gamesAnswer(4, 1, 40));
    auto screen = show(TopGameViewController::create());
    EXPECT_TRUE(findText("热门游戏榜"));
    EXPECT_EQ(
        screen->segmentControl()->items(), (std::vector<std::string> { "热门下载榜", "最火游戏榜", "最新游戏榜" }));
    auto sent = waitForRequest(kListsRanking);
    EXPECT_EQ(sent.queryValue("type"), "1");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(sent.queryValue("limit"), "20");
    ASSERT_TRUE(runUntil([&] { return count(screen->listOf(1)) == 20; }));
    // The footer follows from a full page: 20 games came back for a limit of 20, so more may
    // exist.
    EXPECT_TRUE(footerShown(*screen));
    EXPECT_EQ(screen->baseTableView()->frame().y(), 64 + 43);
    layout();
    EXPECT_TRUE(findText("游戏1"));
    renderPNG();

    // Segment indexes start at 0 and rankings at 1, so index 1 selects type 2.
    screen->segmentControl()->setSelectedSegmentIndex(1);
    EXPECT_EQ(screen->gameType(), 2);
    EXPECT_EQ(waitForRequest(kListsRanking, 2).queryValue("type"), "2");
    ASSERT_TRUE(runUntil([&] { return count(screen->listOf(2)) == 4; }));
    // Four games fall short of the limit of 20, so ranking 2 shows no footer.
    EXPECT_FALSE(footerShown(*screen));
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 4);

    // Back to a ranking already loaded: its rows and its footer at once, no request.
    screen->segmentControl()->setSelectedSegmentIndex(0);
    EXPECT_TRUE(footerShown(*screen));
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 20);
    // Gives any stray request time to reach the server before the count is checked; two means
    // ranking 1 was not asked for again.
    runFor(0.2);
    EXPECT_EQ(server().requestsTo(apiRoute(kListsRanking)).size(), 2u);

    // Page 2 of ranking 1 holds games 21 to 23, continuing after the first 20.
    server().answerJSON(apiRoute(kListsRanking) + "&type=1&page=2", gamesAnswer(3, 1, 21));
    screen->loadmoreData();
    sent = waitForRequest(kListsRanking, 3);
    EXPECT_EQ(sent.queryValue("page"), "2");
    ASSERT_TRUE(runUntil([&] { return count(screen->listOf(1)) == 23; }));
    // Three games is less than 20, so ranking 1 ends and its footer goes; 20 + 3 gives the 23
    // above.
    EXPECT_FALSE(footerShown(*screen));
    // Loading more of ranking 1 leaves ranking 2 on its first page.
    EXPECT_EQ(screen->pageOf(2), 1);

    // A row opens the game's page.
    layout();
    tap("游戏2");
    settle();
    auto page = visible<GameStoreViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->game()->gid, "2");
}

TEST_F(GameListsScreenTest, ARankingsLateAnswerIsFiledUnderTheRankingItWasAskedFor)
{
    // Ranking 1's answer is held back until release, so ranking 3 is asked for and answered while
    // the first request is still out.
    server().hold(apiRoute(kListsRanking) + "&type=1", StandInAnswer::json(gamesAnswer(20)));
    server().answerJSON(apiRoute(kListsRanking) + "&type=3", gamesAnswer(2, 1, 70));
    auto screen = show(TopGameViewController::create());
    waitForRequest(kListsRanking);
    // Index 2 selects ranking 3.
    screen->segmentControl()->setSelectedSegmentIndex(2);
    ASSERT_TRUE(runUntil([&] { return count(screen->listOf(3)) == 2; }));
    // Only now does ranking 1's answer arrive, after the screen has moved on to ranking 3.
    server().release();
    ASSERT_TRUE(runUntil([&] { return count(screen->listOf(1)) == 20; }));
    EXPECT_EQ(count(screen->listOf(3)), 2u) << "the newest games keep their own list";
    // The table still shows ranking 3's two games, not the 20 that just arrived.
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(footerShown(*screen)) << "the footer follows the ranking shown";
    // Ranking 1 came back full at 20 games, so it still counts as having more.
    EXPECT_TRUE(screen->haveMoreOf(1));
}

TEST_F(GameListsScreenTest, AClassShowsItsVideosTwoToARowAndPagesThem)
{
    // Five videos for the first page, fewer than the limit of 20, so no footer follows.
    server().answerJSON(apiRoute(kClass) + "&page=1", videosAnswer(5));
    auto screen = MoreGameViewController::create();
    screen->setClass_id(4);
    screen->setClass_name("精彩集锦");
    show(screen);
    EXPECT_TRUE(findText("精彩集锦"));
    auto sent = waitForRequest(kClass);
    EXPECT_EQ(sent.queryValue("class_id"), "4");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(sent.queryValue("limit"), "20");
    ASSERT_TRUE(runUntil([&] { return screen->videoObj() != nullptr; }));
    // Five videos two to a row make three rows, the last holding video 5 on its left.
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 3);
    layout();
    // Row 2 of section 0 is the third and last row.
    auto last = std::dynamic_pointer_cast<BoutiqueVideoCell>(screen->baseTableView()->cellForRowAtIndexPath({ 0, 2 }));
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->left()->isHidden());
    EXPECT_TRUE(last->right()->isHidden()) << "the list ends after the left video";
    EXPECT_FALSE(footerShown(*screen));
    renderPNG();

    // A refused refresh keeps the videos.
    server().answerJSON(apiRoute(kClass) + "&page=1", videosAnswer(1, 0));
    screen->reloadData();
    waitForRequest(kClass, 2);
    // Gives the refused answer time to be handled before the list is checked.
    runFor(0.3);
    EXPECT_EQ(screen->videoObj()->body->size(), 5u);
}

}
}
