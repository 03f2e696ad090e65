// The played games and the game search results: paging with the footer and the count
// signal, a late page dropped after a refresh, the escaped search words, marking a result
// once however fast it is tapped, and where a chosen row leads in each mode.

#include "Common/Zun_Application.h"
#include "Controller/Game/AddGamesViewController.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "GameScreenTestSupport.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotGameObject.h"
#include "View/Cell/MyGameListCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

namespace zun::test {
namespace {

// The paths the screen calls; answers are registered per page by appending "&page=N" to what
// apiRoute returns, so each page of a path can be answered or held on its own.
constexpr const char* kPlayed = "/User/getUserPlayGamesAPI";
constexpr const char* kSearch = "/Category/searchGamesAPI";
constexpr const char* kMyGamesMark = "/User/addOrDelGameAPI";

class MyGamesScreenTest : public GameScreenFixture {
protected:
    // Counts the games the screen holds, giving 0 when the list object or its body is missing, so
    // a test can wait for a list emptied by a failed load.
    std::size_t rows(const MyGamesViewController& screen) const
    {
        const auto& list = screen.hotGameObj();
        return list && list->body ? list->body->size() : 0;
    }
    // True only when the screen has a footer and the table uses that same view as its footer;
    // comparing the pointers separates "more pages to load" from "paging ended", since the footer
    // object itself can still exist after paging ends.
    bool footerShown(const MyGamesViewController& screen) const
    {
        auto footer = screen.refreshFootView();
        return footer && screen.baseTableView()->tableFooterView() == footer;
    }
    // Lays out first so the table has cells, then gives the accessory of the row in section 0 as a
    // button, or null when the cell is absent or its accessory is not a button.
    std::shared_ptr<kit::Button> rowButton(const MyGamesViewController& screen, int row)
    {
        layout();
        auto cell = screen.baseTableView()->cellForRowAtIndexPath({ 0, row });
        return cell ? std::dynamic_pointer_cast<kit::Button>(cell->accessoryView()) : nullptr;
    }
};

TEST_F(MyGamesScreenTest, PagesThePlayedGamesAndCountsTheFirstPage)
{
    signIn("7");
    // The first page is full (20 games for a limit of 20), so paging goes on; the second holds 5,
    // fewer than the limit, so paging ends there. The third argument is the first game's gid, as
    // the check on gid "50" in the next test shows.
    server().answerJSON(apiRoute(kPlayed) + "&page=1", gamesAnswer(20));
    server().answerJSON(apiRoute(kPlayed) + "&page=2", gamesAnswer(5, 1, 21));
    auto screen = show(MyGamesViewController::create());
    EXPECT_TRUE(findText("我的游戏"));
    EXPECT_TRUE(screen->moreBtn()) << "the add button";
    auto sent = waitForRequest(kPlayed);
    EXPECT_EQ(sent.queryValue("uid"), "7");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(sent.queryValue("limit"), "20");
    // ASSERT rather than EXPECT, because the checks below read rows that must exist.
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 20; }));
    EXPECT_TRUE(footerShown(*screen));
    // The count is taken from the size of the first page, 20 here.
    EXPECT_EQ(Zun_Application::sharedApplication().myGamesCount(), 20u);
    layout();
    EXPECT_TRUE(findText("游戏1"));
    EXPECT_TRUE(findText("5人在玩"));
    renderPNG();

    screen->loadmoreData();
    // The second argument waits for the second request to the path, which is the page-2 request.
    EXPECT_EQ(waitForRequest(kPlayed, 2).queryValue("page"), "2");
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 25; }));
    // 20 + 5 = 25 rows; the short page detaches the footer.
    EXPECT_FALSE(footerShown(*screen));
    // The count stays at 20 after page 2, so the 5 extra games do not raise it.
    EXPECT_EQ(Zun_Application::sharedApplication().myGamesCount(), 20u) << "only the first page counts";

    // A failed first page empties the list and ends the paging.
    server().fail(apiRoute(kPlayed) + "&page=1", 500);
    // A refresh asks for page 1 again, which now fails with 500.
    screen->reloadData();
    waitForRequest(kPlayed, 3);
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 0; }));
    EXPECT_FALSE(footerShown(*screen));
    // The failed load leaves the count at 20, the value from the last successful first page.
    EXPECT_EQ(Zun_Application::sharedApplication().myGamesCount(), 20u);

    screen->addAction();
    settle();
    auto chooser = visible<AddGamesViewController>();
    ASSERT_TRUE(chooser);
    // Source type 0, unlike the 1 used to choose a game for the form in the last test.
    EXPECT_EQ(chooser->sourceType(), 0);
}

TEST_F(MyGamesScreenTest, APageAskedBeforeARefreshIsDroppedWhenItArrivesLate)
{
    signIn("7");
    server().answerJSON(apiRoute(kPlayed) + "&page=1", gamesAnswer(20));
    // The page-2 answer is held until release(), so it can arrive after the refresh below has
    // already replaced the list.
    server().hold(apiRoute(kPlayed) + "&page=2", StandInAnswer::json(gamesAnswer(20, 1, 100)));
    auto screen = show(MyGamesViewController::create());
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 20; }));

    screen->loadmoreData();
    waitForRequest(kPlayed, 2);
    // The user pulls to refresh while the second page is still on its way.
    server().answerJSON(apiRoute(kPlayed) + "&page=1", gamesAnswer(3, 1, 50));
    screen->reloadData();
    waitForRequest(kPlayed, 3);
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 3; }));
    // Lets the held page 2 through, then gives it half a second to be applied.
    server().release();
    runFor(0.5);
    // Still 3 rows with gid 50 first: the late page neither appends to nor replaces the list, and
    // 3 rows, fewer than the limit of 20, leave no footer.
    ASSERT_EQ(rows(*screen), 3u);
    EXPECT_EQ((*screen->hotGameObj()->body)[0]->gid, "50");
    EXPECT_FALSE(footerShown(*screen));
}

TEST_F(MyGamesScreenTest, ASearchResultIsMarkedOnceHoweverQuicklyItsButtonIsTapped)
{
    signIn("7");
    // Starting at 2 lets the one successful add show as 3.
    Zun_Application::sharedApplication().setMyGamesCount(2);
    // The fourth argument makes the second game start as already played, as the second row's
    // button title below shows.
    answer(kSearch, gamesAnswer(2, 1, 1, { 2 }));
    // The mark answer is held, so both taps land while the first request is still open.
    server().hold(apiRoute(kMyGamesMark), StandInAnswer::json(R"({"code":1})"));
    auto screen = MyGamesViewController::create();
    // The keyword holds &, =, a space, # and +, each of which changes a query string when sent
    // unescaped; the server must read it back unchanged.
    screen->setKeywords("a&b=c d#e+f");
    show(screen);
    EXPECT_TRUE(findText("选择游戏"));
    EXPECT_FALSE(screen->moreBtn()) << "a search has no add button";
    auto sent = waitForRequest(kSearch);
    EXPECT_EQ(sent.queryValue("keyword"), "a&b=c d#e+f");
    EXPECT_EQ(sent.queryValue("uid"), "7");
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 2; }));
    auto add = rowButton(*screen, 0);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->currentTitle(), "我要玩");
    EXPECT_EQ(rowButton(*screen, 1)->currentTitle(), "取消在玩");

    tap(*add);
    tap(*add);
    waitForRequest(kMyGamesMark);
    runFor(0.3);
    // Two taps within 0.3 s send one mark request.
    EXPECT_EQ(server().requestsTo(apiRoute(kMyGamesMark)).size(), 1u);
    server().release();
    // The count goes from 2 to 3 once the held "add" answer with code 1 arrives.
    ASSERT_TRUE(runUntil([&] { return Zun_Application::sharedApplication().myGamesCount() == 3; }));
    EXPECT_EQ(server().requestsTo(apiRoute(kMyGamesMark)).front().queryValue("type"), "add");
    EXPECT_EQ(rowButton(*screen, 0)->currentTitle(), "取消在玩");
    EXPECT_EQ(Zun_Application::sharedApplication().myGamesCount(), 3u) << "a search never sets the count itself";

    // A refused removal leaves the row as it was.
    server().answer(apiRoute(kMyGamesMark), StandInAnswer::json(R"({"code":0})"));
    // The second row starts as played, so its button asks for "del".
    tap(*rowButton(*screen, 1));
    EXPECT_EQ(waitForRequest(kMyGamesMark, 2).queryValue("type"), "del");
    runFor(0.3);
    EXPECT_EQ(rowButton(*screen, 1)->currentTitle(), "取消在玩");
    EXPECT_EQ(Zun_Application::sharedApplication().myGamesCount(), 3u);
}

TEST_F(MyGamesScreenTest, AChosenRowOpensTheGameOrHandsItToTheUploadFormPastTheChooser)
{
    signIn("7");
    answer(kSearch, gamesAnswer(3));
    // Answered with no games, so any request to this path during the test gets a reply.
    answer("/Category/getDyncHotGamesAPI", gamesAnswer(0));

    // Follow mode: the game's page.
    auto results = MyGamesViewController::create();
    results->setKeywords("游戏");
    show(results);
    ASSERT_TRUE(runUntil([&] { return rows(*results) == 3; }));
    layout();
    tap("游戏2");
    settle();
    auto page = visible<GameStoreViewController>();
    ASSERT_TRUE(page);
    // Pointer identity: the game page holds the list's own object, not a copy.
    EXPECT_EQ(page->game(), (*results->hotGameObj()->body)[1]) << "the same game object as the list";

    // Choose mode: the form three places from the top, in one step.
    auto form = show(UploadFormStandIn::create());
    auto chooser = AddGamesViewController::create();
    chooser->setSourceType(1);
    // Pushed without animation, so it is in place before the results are pushed.
    form->navigationController()->pushViewController(chooser, false);
    results = MyGamesViewController::create();
    results->setKeywords("游戏");
    results->setSourcetype(1);
    form->navigationController()->pushViewController(results, true);
    settle();
    ASSERT_TRUE(runUntil([&] { return rows(*results) == 3; }));
    layout();
    tap("游戏3");
    settle();
    // One tap in choose mode pops both the results and the chooser and lands back on the form.
    EXPECT_EQ(visibleScreen(), form);
    // The form's record gets "3" and the title of the third row.
    EXPECT_EQ(form->record->ccid, "3");
    EXPECT_EQ(form->record->gameName, "游戏3");
}

}
}
