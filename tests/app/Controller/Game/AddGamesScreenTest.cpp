// The game chooser as a person uses it: the letters and hot games it shows, marking games
// in the follow mode (a refused or failed change puts the tile back and leaves the count),
// picking the game of an upload in the choose mode, and opening the search results from a
// letter, the search key or the search box.

#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "Controller/Game/AddGamesViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "GameScreenTestSupport.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotGameObject.h"
#include "View/CustomView/GameIconView.h"
#include "View/CustomView/GameVideoSearchView.h"
#include "View/CustomView/ZunHotGameView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace zun::test {
namespace {

// Routes the hot-games answer and the mark change are served on. kMark is also the path the
// request checks look up through apiRoute.
constexpr const char* kHotGames = "/Category/getDyncHotGamesAPI";
constexpr const char* kMark = "/User/addOrDelGameAPI";

class AddGamesScreenTest : public GameScreenFixture {
protected:
    // The answer is registered before the chooser is created, so its first request finds it. The
    // helper then waits for the request, then for the parsed hotGameObj. Tiles exist only after
    // layout(), so it calls that last. sourceType 0 is the follow mode, where tiles mark games. 1
    // is the choose mode, which writes a game into the upload form.
    std::shared_ptr<AddGamesViewController> showChooser(int sourceType, const std::string& games)
    {
        answer(kHotGames, games);
        auto chooser = AddGamesViewController::create();
        chooser->setSourceType(sourceType);
        show(chooser);
        waitForRequest(kHotGames);
        runUntil([&] { return chooser->hotGameObj() != nullptr; });
        layout();
        return chooser;
    }
    // A tile shows its mark when the check view sits inside the tile's own game view. A tile that
    // is not marked has it detached or hosted elsewhere.
    static bool showsMark(const ZunHotGameView& tile)
    {
        return tile.selectedView()->superview().get() == tile.gameView().get();
    }
};

TEST_F(AddGamesScreenTest, ShowsTheLettersAndTheHotGamesOfTheAnswerOrOnlyTheBarAfterARefusal)
{
    signIn("7");
    // Seven games numbered from 1, of which game 2 is played. That is why tiles[1] carries the
    // mark below and tiles[0] does not.
    auto chooser = showChooser(0, gamesAnswer(7, 1, 1, { 2 }));
    EXPECT_EQ(server().requestsTo(apiRoute(kHotGames)).front().queryValue("uid"), "7");
    EXPECT_TRUE(findText("关注更多游戏"));
    ASSERT_TRUE(chooser->searchBar());
    EXPECT_EQ(chooser->searchBar()->placeholder(), "搜索游戏名称");
    for (const char* letter : { "A", "F", "Y", "Z" })
        EXPECT_TRUE(findText(letter)) << letter;
    EXPECT_TRUE(findText("祖诺热门游戏"));
    auto table = chooser->baseTableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    // Seven games fill three lines of tiles under the heading.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 0 }).height(), 3 * 92 + 40);
    auto tiles = chooser->gameTiles();
    ASSERT_EQ(tiles.size(), 7u);
    EXPECT_TRUE(showsMark(*tiles[1])) << "a game the user plays shows the check mark";
    EXPECT_FALSE(showsMark(*tiles[0]));
    renderPNG();

    struct EmptyCase {
        const char* name;
        std::string answerJson;
        bool table;
        int sections;
    };
    // An accepted answer with zero games still builds the table, but with just the letters
    // section. A refused answer builds no table at all. Neither shows the hot-games heading.
    const EmptyCase cases[] = {
        { "an accepted empty list shows the letters only", gamesAnswer(0), true, 1 },
        { "a refused answer builds nothing", gamesAnswer(3, 0), false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the waitForRequest inside showChooser sees this chooser's request and
        // not the first one.
        server().clearRequests();
        auto other = showChooser(1, c.answerJson);
        EXPECT_TRUE(findText("选择游戏"));
        ASSERT_EQ(other->baseTableView() != nullptr, c.table);
        if (c.table) {
            EXPECT_EQ(other->baseTableView()->numberOfSections(), c.sections);
        }
        EXPECT_EQ(findText("祖诺热门游戏") != nullptr, false);
    }
}

TEST_F(AddGamesScreenTest, MarkingATileCountsAnAcceptedChangeAndPutsTheTileBackAfterARefusal)
{
    // Each case answers the mark request differently. Only the accepted answer keeps the change. A
    // refused code and an HTTP 500 both undo it.
    struct MarkCase {
        const char* name;
        StandInAnswer answerToMark;
        bool kept;
    };
    const MarkCase cases[] = {
        { "accepted", StandInAnswer::json(R"({"code":1})"), true },
        { "refused", StandInAnswer::json(R"({"code":3,"message":"no"})"), false },
        { "failed", StandInAnswer::failure(500), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        signIn("7");
        // The count starts at 4, so an accepted add reads 5 and a refused or failed one stays at
        // 4.
        Zun_Application::sharedApplication().setMyGamesCount(4);
        server().answer(apiRoute(kMark), c.answerToMark);
        // Three games with game 3 played, giving one tile to mark (tiles[0]) and one to unmark
        // (tiles[2]).
        auto chooser = showChooser(0, gamesAnswer(3, 1, 1, { 3 }));
        auto tiles = chooser->gameTiles();
        ASSERT_EQ(tiles.size(), 3u);

        // Marking the first game.
        tap(*tiles[0]);
        // The tile switches before any answer arrives. The checks below decide whether it stays
        // switched.
        EXPECT_TRUE(showsMark(*tiles[0])) << "the tile switches at once";
        auto sent = waitForRequest(kMark);
        EXPECT_EQ(sent.queryValue("type"), "add");
        EXPECT_EQ(sent.queryValue("gid"), "1");
        EXPECT_EQ(sent.queryValue("uid"), "7");
        // An accepted answer moves the count, any other takes the mark away again.
        auto& app = Zun_Application::sharedApplication();
        // Each case ends in one of two ways. An accepted answer moves the count, while a refused
        // or failed one removes the mark. The wait stops on either outcome.
        ASSERT_TRUE(runUntil([&] { return app.myGamesCount() != 4 || !showsMark(*tiles[0]); }));
        EXPECT_EQ(app.myGamesCount(), c.kept ? 5u : 4u);
        EXPECT_EQ(showsMark(*tiles[0]), c.kept);
        EXPECT_EQ(tiles[0]->isSelected(), c.kept);
        // The model's is_play flag follows the tile: 1 only when the add was kept.
        EXPECT_EQ((*chooser->hotGameObj()->body)[0]->is_play, c.kept ? 1 : 0);

        // Unmarking a played game.
        tap(*tiles[2]);
        // The second request to the mark route is the removal of game 3.
        sent = waitForRequest(kMark, 2);
        EXPECT_EQ(sent.queryValue("type"), "del");
        EXPECT_EQ(sent.queryValue("gid"), "3");
        // When accepted, the wait is for the count to leave 5. Otherwise it is for the mark to
        // return to tiles[2]. Both paths end at 4: +1 then -1 when accepted, untouched both times
        // when not.
        ASSERT_TRUE(runUntil([&] { return c.kept ? app.myGamesCount() != 5 : showsMark(*tiles[2]); }));
        EXPECT_EQ(app.myGamesCount(), 4u);
        EXPECT_EQ(showsMark(*tiles[2]), !c.kept);
        EXPECT_EQ((*chooser->hotGameObj()->body)[2]->is_play, c.kept ? 0 : 1);
        // Lets pending work finish so it cannot reach the next case's fresh chooser.
        settle();
    }
}

TEST_F(AddGamesScreenTest, TheChooseModeWritesTheGameIntoTheFormBelowAndReturnsToIt)
{
    signIn("7");
    answer(kHotGames, gamesAnswer(4));
    // The form sits below the chooser in the navigation stack. The choose mode writes the picked
    // game into it and pops back to it.
    auto form = show(UploadFormStandIn::create());
    auto chooser = AddGamesViewController::create();
    chooser->setSourceType(1);
    form->navigationController()->pushViewController(chooser, true);
    settle();
    // Tiles are made only during layout, so layout() runs inside the wait.
    ASSERT_TRUE(runUntil([&] {
        layout();
        return chooser->gameTiles().size() == 4;
    }));
    auto tiles = chooser->gameTiles();
    EXPECT_TRUE(findText("游戏2"));

    tap(*tiles[1]);
    settle();
    EXPECT_FALSE(tiles[1]->isSelected()) << "a choosing tile shows no mark";
    EXPECT_EQ(form->record->ccid, "2");
    EXPECT_EQ(form->record->gameName, "游戏2");
    EXPECT_EQ(visibleScreen(), form);
    // The choose mode records the pick locally and never asks the server to mark a game.
    EXPECT_TRUE(server().requestsTo(apiRoute(kMark)).empty());
}

// Ten thousand hot games: the row is as tall as all of them, but only the tiles around the
// screen are made and load their icons; the last game is reached by scrolling the table, and
// a tap on a reused tile acts on the game it shows in either mode.
TEST_F(AddGamesScreenTest, TenThousandHotGamesMakeTilesOnlyAroundTheScreenAndTheLastOneActs)
{
    constexpr int kMany = 10000;
    // A screenful of lines of three and the line made ahead above and below.
    constexpr std::size_t kFewTiles = 3 * 10;
    signIn("7");
    answer(kMark, R"({"code":1})");
    // Looks up a tile by its game title among the tiles made right now. It returns an empty
    // pointer when that game has no tile at the current scroll position.
    auto tileOf = [](const AddGamesViewController& chooser, const std::string& title) {
        for (const auto& tile : chooser.gameTiles())
            if (tile->gameName()->text() == title)
                return tile;
        return std::shared_ptr<ZunHotGameView> {};
    };
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(mode);
        // Each round has games of its own numbers, so that neither the pictures cached nor
        // the loads still arriving from the round before count here.
        const int first = 1 + mode * 100000;
        const int last = first + kMany - 1;
        // sscanf returns 1 only when the path matches /icon/N.png and N is read. Only icons of
        // this round's numbers are counted.
        auto iconLoads = [&] {
            return std::ranges::count_if(server().requests(), [&](const StandInRequest& sent) {
                int number = 0;
                return std::sscanf(sent.path.c_str(), "/icon/%d.png", &number) == 1 && number >= first
                    && number <= last;
            });
        };
        auto form = show(UploadFormStandIn::create());
        // Of this round's games, the one before the last is played. Its tile should show the mark
        // in the follow mode only.
        answer(kHotGames, gamesAnswer(kMany, 1, first, { last - 1 }));
        auto chooser = AddGamesViewController::create();
        chooser->setSourceType(mode);
        form->navigationController()->pushViewController(chooser, true);
        settle();
        ASSERT_TRUE(runUntil(
            [&] {
                layout();
                return !chooser->gameTiles().empty();
            },
            30));
        auto table = chooser->baseTableView();
        // 10000 games in lines of three need ceil(10000 / 3) = 3334 lines. At 92 points each plus
        // the 40-point heading that is 306768 points, one row for all of them.
        EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 0 }).height(), 3334 * 92 + 40);
        EXPECT_LE(chooser->gameTiles().size(), kFewTiles);
        runFor(0.2);
        // After the first layout, no more icons load than there are tiles allowed (30).
        EXPECT_LE(iconLoads(), static_cast<long>(kFewTiles));

        // The end of the table shows the last line, which holds the last game alone.
        table->setContentOffset({ 0, table->maximumContentOffset().y });
        layout();
        EXPECT_LE(chooser->gameTiles().size(), kFewTiles);
        const std::string lastTitle = "游戏" + std::to_string(last);
        auto lastTile = tileOf(*chooser, lastTitle);
        ASSERT_TRUE(lastTile);
        EXPECT_EQ(lastTile->frame().origin, kit::Point(0, 3333 * 92));
        auto marked = tileOf(*chooser, "游戏" + std::to_string(last - 1));
        ASSERT_TRUE(marked);
        EXPECT_EQ(showsMark(*marked), mode == 0) << "the played game's tile shows its mark";
        runFor(0.2);
        // Scrolling to the end allows at most one more set of 30 icon loads.
        EXPECT_LE(iconLoads(), static_cast<long>(2 * kFewTiles));

        tap(*lastTile);
        const auto& games = *chooser->hotGameObj()->body;
        if (mode == 0) {
            auto sent = waitForRequest(kMark);
            EXPECT_EQ(sent.queryValue("gid"), std::to_string(last));
            EXPECT_EQ(sent.queryValue("type"), "add");
            // games[kMany - 1] is the last game in the model, the one just added.
            EXPECT_EQ(games[kMany - 1]->is_play, 1);
            // Back at the top, the reused tiles show the marks of their own games only.
            table->setContentOffset({ 0, 0 });
            layout();
            for (const auto& tile : chooser->gameTiles())
                EXPECT_FALSE(showsMark(*tile)) << tile->gameName()->text();
            EXPECT_EQ(games[kMany - 1]->is_play, 1);
            EXPECT_EQ(games[kMany - 2]->is_play, 1);
            table->setContentOffset({ 0, table->maximumContentOffset().y });
            layout();
            ASSERT_TRUE(tileOf(*chooser, lastTitle));
            EXPECT_TRUE(showsMark(*tileOf(*chooser, lastTitle)));
            settle();
        } else {
            settle();
            // In the choose mode the tap writes the last game into the form and returns to it,
            // just as with few games.
            EXPECT_EQ(form->record->ccid, std::to_string(last));
            EXPECT_EQ(form->record->gameName, lastTitle);
            EXPECT_EQ(visibleScreen(), form);
        }
    }
}

TEST_F(AddGamesScreenTest, ALetterOrTheSearchKeyOpensTheResultsInTheSameMode)
{
    signIn("7");
    answer("/Category/searchGamesAPI", gamesAnswer(0));
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(mode);
        // Both rounds use the same chooser setup, so the results screen must carry the round's
        // mode as its sourcetype.
        auto chooser = showChooser(mode, gamesAnswer(2));
        tap("K");
        settle();
        auto results = visible<MyGamesViewController>();
        ASSERT_TRUE(results);
        EXPECT_EQ(results->keywords(), "K");
        EXPECT_EQ(results->sourcetype(), mode);
        EXPECT_TRUE(results->hidesBottomBarWhenPushed());
        results->returnAction();
        settle();

        auto bar = chooser->searchBar();
        ASSERT_TRUE(bar);
        EXPECT_TRUE(chooser->searchBarShouldBeginEditing(*bar));
        EXPECT_TRUE(bar->showsCancelButton());
        EXPECT_EQ(bar->cancelButton()->currentTitle(), "取消");
        // The keyword contains a space and an ampersand; the request check below expects the query
        // value to read back unchanged.
        bar->setText("王者 & 荣耀");
        chooser->searchBarSearchButtonClicked(*bar);
        settle();
        results = visible<MyGamesViewController>();
        ASSERT_TRUE(results);
        EXPECT_EQ(results->keywords(), "王者 & 荣耀");
        // Requests are not cleared between rounds, and each round searches twice, once for the
        // letter and once for the typed text. Round 0's keyword search is therefore the 2nd
        // request and round 1's the 4th.
        auto sent = waitForRequest("/Category/searchGamesAPI", mode == 0 ? 2 : 4);
        EXPECT_EQ(sent.queryValue("keyword"), "王者 & 荣耀");
        results->returnAction();
        settle();
        // Cancelling both hides the cancel button and empties the typed text.
        chooser->searchBarCancelButtonClicked(*bar);
        EXPECT_FALSE(bar->showsCancelButton());
        EXPECT_EQ(bar->text(), "");
    }
}

TEST_F(AddGamesScreenTest, EditingTheBarShowsTheSearchBoxWhichKeepsTheSearchesAndStaysUntilCancel)
{
    signIn("7");
    answer("/Category/searchGamesAPI", gamesAnswer(0));
    // The choose mode (1) is used, and the box is expected to report it as its searchType.
    auto chooser = showChooser(1, gamesAnswer(3));
    auto bar = chooser->searchBar();
    ASSERT_TRUE(bar);
    tap(*bar->textField());
    settle();
    auto box = chooser->searchView();
    ASSERT_TRUE(box) << "editing the bar shows the search box";
    EXPECT_EQ(box->superview(), chooser->view());
    EXPECT_EQ(box->searchType(), 1);
    EXPECT_EQ(box->delegate().get(), static_cast<GameVideoSearchDelegate*>(chooser.get()));
    EXPECT_EQ(box->hotGames().size(), 3u);
    // The box starts below the chooser's origin, the 44-point bar above it and the search bar. Its
    // height is the screen minus 64 minus the bar's height.
    EXPECT_EQ(box->frame().y(), chooser->origin_Y() + 44 + bar->frame().height()) << "right under the bar";
    EXPECT_EQ(box->frame().height(), kit::Screen::mainScreen().bounds().height() - 64 - bar->frame().height());
    EXPECT_TRUE(bar->showsCancelButton());
    renderPNG("-search");

    // The typed text, searched with the search key, goes into the game-name history first.
    bar->textField()->insertText("王者");
    EXPECT_EQ(box->currentSearchText(), "王者");
    bar->textField()->insertReturn();
    settle();
    auto results = visible<MyGamesViewController>();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->keywords(), "王者");
    EXPECT_EQ(results->sourcetype(), 1);
    // The histories are read under their stored names. Only the game-name list gains the entry,
    // and the video list stays absent.
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gamesSearchHistoyList"), std::vector<std::string> { "王者" });
    EXPECT_FALSE(CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"))
        << "the video history is not touched";
    results->returnAction();
    settle();
    EXPECT_EQ(chooser->searchView(), box) << "the box is still there after the results";
    EXPECT_EQ(box->superview(), chooser->view());

    // A hot game picked in the box opens its results and is kept too.
    auto hotRow = box->cellForRowAtIndexPath(*box->tableView(), { box->numOfSection() - 2, 0 });
    std::vector<std::shared_ptr<kit::Button>> hot;
    for (const auto& subview : hotRow->contentView()->subviews())
        if (auto button = std::dynamic_pointer_cast<kit::Button>(subview))
            hot.push_back(button);
    ASSERT_EQ(hot.size(), 2u);
    hot[1]->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    settle();
    results = visible<MyGamesViewController>();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->keywords(), "游戏2");
    // The hot pick joins the history after the typed search, giving both entries in that order.
    EXPECT_EQ(box->searchHistoryList(), (std::vector<std::string> { "王者", "游戏2" }));
    results->returnAction();
    settle();

    // Cancel takes the box away; the next edit makes a new one that reads the history.
    tap(*bar->cancelButton());
    settle();
    EXPECT_FALSE(chooser->searchView());
    EXPECT_FALSE(box->superview());
    EXPECT_FALSE(bar->showsCancelButton());
    EXPECT_EQ(bar->text(), "");
    EXPECT_EQ(bar->placeholder(), "搜索游戏名称");
    tap(*bar->textField());
    settle();
    ASSERT_TRUE(chooser->searchView());
    // The next edit builds a new box. It reads both saved searches, which shows the history
    // outlives the box.
    EXPECT_NE(chooser->searchView(), box);
    EXPECT_EQ(chooser->searchView()->searchHistoryList().size(), 2u);
}

}
}
