// The search: the overlay's sections and history as the user types, chooses and clears,
// the results screen for game videos and for users with its paging and follow buttons,
// and the games home from typing to results.

#include "Common/CustomTools.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Game/SearchResultViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "GameScreenTestSupport.h"
#include "Model/Game/GameItem.h"
#include "Model/User/FriendsObject.h"
#include "Model/Video/VideoObject.h"
#include "View/CustomView/GameVideoSearchView.h"
#include "kit/foundation/Directories.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "support/BinaryPropertyList.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace zun::test {
namespace {

// The paths the results screen calls for video search, user search and follow changes.
constexpr const char* kSearchVideos = "/Video/serachAPI";
constexpr const char* kSearchUser = "/Other/searchUser";
constexpr const char* kFollow = "/User/followAndUnfollowAPI";

// Builds a user search answer: users "1" to count, each nicknamed "玩家" plus its number, all with
// the same rela, under the given code; searchUsersAnswer(20, 3) gives twenty users shown as
// followed, and the default rela 0 gives users not followed.
std::string searchUsersAnswer(int count, int rela = 0, int code = 1)
{
    auto body = nlohmann::json::array();
    for (int n = 1; n <= count; ++n)
        body.push_back({ { "uid", std::to_string(n) }, { "nickname", "玩家" + std::to_string(n) }, { "rela", rela } });
    return nlohmann::json { { "code", code }, { "body", body } }.dump();
}

// Makes count games titled "游戏1" to "游戏N", with nothing else set.
std::vector<std::shared_ptr<GameItem>> hotGames(int count)
{
    std::vector<std::shared_ptr<GameItem>> games;
    for (int n = 1; n <= count; ++n) {
        auto game = std::make_shared<GameItem>();
        game->title = "游戏" + std::to_string(n);
        games.push_back(game);
    }
    return games;
}

// Records each text the overlay hands to its delegate, in order, so a test can check both what was
// searched and that a tap searched nothing.
class Searches : public GameVideoSearchDelegate {
public:
    void beginSearchWithText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class SearchScreenTest : public GameScreenFixture {
protected:
    // Asks the overlay's data source for the cell directly, so a row is read whether or not the
    // table has drawn it.
    static std::string rowText(GameVideoSearchView& overlay, int section, int row)
    {
        return overlay.cellForRowAtIndexPath(*overlay.tableView(), { section, row })->textLabel()->text();
    }
    // The hot games are always the second-to-last section: section 0 when there are two sections,
    // section 1 once a typed-text row adds a third. The buttons are collected in subview order,
    // left to right.
    static std::vector<std::shared_ptr<kit::Button>> hotButtons(GameVideoSearchView& overlay, int row)
    {
        std::vector<std::shared_ptr<kit::Button>> buttons;
        auto cell = overlay.cellForRowAtIndexPath(*overlay.tableView(), { overlay.numOfSection() - 2, row });
        for (const auto& subview : cell->contentView()->subviews())
            if (auto button = std::dynamic_pointer_cast<kit::Button>(subview))
                buttons.push_back(button);
        return buttons;
    }
};

TEST_F(SearchScreenTest, TheOverlayKeepsEachSearchOnceClearsItsHistoryAndSearchesAHotGame)
{
    auto overlay = GameVideoSearchView::create({ 0, 0, 375, 600 });
    auto searches = std::make_shared<Searches>();
    overlay->setDelegate(searches);
    overlay->setHotGames(hotGames(5));
    overlay->tableView()->reloadData();
    auto& table = *overlay->tableView();
    EXPECT_EQ(overlay->numOfSection(), 2);
    // Two games per row, so 5 games fill 3 rows, the last holding "游戏5" on the left and an empty
    // button on the right.
    EXPECT_EQ(overlay->numberOfRowsInSection(table, 0), 3) << "five hot games fill three rows";
    EXPECT_TRUE(overlay->viewForHeaderInSection(table, 0)) << "the hot head shows";
    EXPECT_FALSE(overlay->viewForHeaderInSection(table, 1)) << "no history head while it is empty";
    // The footer holds the clear-history control and is absent while the history is empty.
    EXPECT_FALSE(overlay->tableFootView());
    auto last = hotButtons(*overlay, 2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0]->currentTitle(), "游戏5");
    EXPECT_FALSE(last[1]->currentTitle()) << "the last right-hand button has no game";
    last[1]->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    // The button without a game sends no search.
    EXPECT_TRUE(searches->texts.empty());

    overlay->searchViewDidSearch("甲");
    overlay->searchViewDidSearch("乙");
    overlay->searchViewDidSearch("甲");
    // A repeated "甲" is neither added again nor moved to the end; the first-seen order stays.
    EXPECT_EQ(overlay->searchHistoryList(), (std::vector<std::string> { "甲", "乙" }));
    EXPECT_TRUE(overlay->tableFootView());
    EXPECT_EQ(
        CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"), (std::vector<std::string> { "甲", "乙" }));
    // This overlay writes only its own key; nothing is saved under the chooser's key.
    EXPECT_FALSE(CustomTools::readSavedDataListWithName("gamesSearchHistoyList"));

    // Typing adds the row of the typed text; an emptied box keeps it.
    overlay->searchViewTextDidChange("王");
    // Three sections while typing: the typed-text row at 0, the hot games at 1 and the history at
    // 2.
    EXPECT_EQ(overlay->numOfSection(), 3);
    EXPECT_EQ(rowText(*overlay, 0, 0), "搜索:王");
    overlay->searchViewTextDidChange("");
    EXPECT_EQ(overlay->numOfSection(), 3);
    EXPECT_EQ(rowText(*overlay, 0, 0), "搜索:");
    EXPECT_EQ(rowText(*overlay, 2, 1), "乙");

    // A history row searches its text without saving it again; a hot game is recorded.
    overlay->didSelectRowAtIndexPath(table, { 2, 1 });
    hotButtons(*overlay, 0)[1]->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_EQ(searches->texts, (std::vector<std::string> { "乙", "游戏2" }));
    EXPECT_EQ(overlay->searchHistoryList().back(), "游戏2");

    // Clearing removes the footer and the history header and saves an empty list rather than
    // deleting the saved list.
    overlay->clearSearchHistory();
    EXPECT_FALSE(overlay->tableFootView());
    EXPECT_FALSE(overlay->viewForHeaderInSection(table, 2));
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"), std::vector<std::string> {});

    // The game chooser's overlay keeps its own history.
    auto chooser = GameVideoSearchView::create({ 0, 0, 375, 600 }, 1);
    chooser->searchViewDidSearch("丙");
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gamesSearchHistoyList"), (std::vector<std::string> { "丙" }));
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"), std::vector<std::string> {});
}

// A saved history whose texts are not all UTF-8 (a disk fault, a hand edit) opens with
// each bad byte shown as U+FFFD, and the next search saves a list that reads back as text.
TEST_F(SearchScreenTest, AHistoryThatIsNotUtf8OpensRepairedAndSavesAgain)
{
    // The home's hot games, categories and video search are answered so the home loads and a
    // search can reach its results.
    answer("/Category/getHotGamesAPI", gamesAnswer(3));
    answer("/Other/getClassByOrder", R"({"code":1,"body":[]})");
    answer(kSearchVideos, videosAnswer(1));
    auto folder = kit::Directories::documents() / "dataList";
    std::filesystem::create_directories(folder);
    // Two texts: a lone byte "\xE5", and "a", then the bytes "\xFF\xFE", then "乙".
    ASSERT_TRUE(kit::writeFileAtomically(
        folder / "gameVideoSearchHistoyList", "<array><string>\xE5</string><string>a\xFF\xFE乙</string></array>"));
    signIn("7");
    auto home = show(GameViewController::create());
    // The history is read when the search box is tapped, so the home must finish loading first.
    ASSERT_TRUE(runUntil([&] { return home->hotGameObj() != nullptr; }));
    tap(*home->inputField());
    settle();
    auto overlay = home->searchView();
    ASSERT_TRUE(overlay);
    // The lone "\xE5" becomes one U+FFFD and "\xFF\xFE" becomes two, so the second text is "a",
    // two replacements, then "乙".
    const std::vector<std::string> repaired { "\xEF\xBF\xBD", "a\xEF\xBF\xBD\xEF\xBF\xBD乙" };
    EXPECT_EQ(overlay->searchHistoryList(), repaired);
    // With no text typed there are two sections, so the history is section 1.
    EXPECT_EQ(rowText(*overlay, 1, 1), repaired[1]);

    home->inputField()->insertText("王");
    home->inputField()->insertReturn();
    settle();
    // The saved list is rewritten with the two repaired texts and then the new search.
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"),
        (std::vector<std::string> { repaired[0], repaired[1], "王" }));
}

// A saved history of about a hundred bytes that names a million texts through shared
// references (twenty lists, each holding the next twice) is refused when the search box is
// tapped: the overlay opens with no history, the file is kept aside, and the next search
// starts a new history.
TEST_F(SearchScreenTest, AHistoryThatWouldExpandToMillionsOfTextsOpensEmpty)
{
    answer("/Category/getHotGamesAPI", gamesAnswer(3));
    answer("/Other/getClassByOrder", R"({"code":1,"body":[]})");
    answer(kSearchVideos, videosAnswer(1));
    // The file's text is kept to compare with the copy set aside.
    std::string list = sharedLevels(20, 2, 1);
    auto folder = kit::Directories::documents() / "dataList";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(kit::writeFileAtomically(folder / "gameVideoSearchHistoyList", list));
    signIn("7");
    auto home = show(GameViewController::create());
    ASSERT_TRUE(runUntil([&] { return home->hotGameObj() != nullptr; }));
    tap(*home->inputField());
    settle();
    auto overlay = home->searchView();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->searchHistoryList().empty());
    EXPECT_FALSE(overlay->tableFootView());
    // Collects the contents of every file named as the history's aside copy; exactly one must
    // exist, byte for byte the text that was written.
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("gameVideoSearchHistoyList.damaged-"))
            aside.push_back(kit::readFile(entry.path()).value_or(""));
    EXPECT_EQ(aside, std::vector<std::string> { list });

    home->inputField()->insertText("王");
    home->inputField()->insertReturn();
    settle();
    // The new history holds only the new search, with nothing carried over from the refused file.
    EXPECT_EQ(CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"), (std::vector<std::string> { "王" }));
}

// A saved history nested two hundred thousand levels deep (1.4 MB of XML), or one that is no
// file at all (a FIFO, a directory), is refused when the search box is tapped, without
// waiting or crashing: the overlay opens with no history, what was there is kept aside, and
// the next search starts a new history.
TEST_F(SearchScreenTest, AHistoryNestedTooDeepOrNotAFileOpensEmpty)
{
    answer("/Category/getHotGamesAPI", gamesAnswer(3));
    answer("/Other/getClassByOrder", R"({"code":1,"body":[]})");
    answer(kSearchVideos, videosAnswer(1));
    // "<plist>" and 200,000 unclosed "<array>" tags, 7 bytes each, give 7 + 1,400,000 = 1,400,007
    // bytes.
    std::string deep = "<plist>";
    for (int level = 0; level < 200'000; ++level)
        deep += "<array>";
    enum class Kind { Deep, Fifo, Directory };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = { { "200,000 levels of XML", Kind::Deep }, { "FIFO", Kind::Fifo }, { "directory", Kind::Directory } };
    auto folder = kit::Directories::documents() / "dataList";
    auto file = folder / "gameVideoSearchHistoyList";
    signIn("7");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an emptied folder, so an aside copy from an earlier case is not
        // counted in the next.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.kind == Kind::Deep) {
            ASSERT_TRUE(kit::writeFileAtomically(file, deep));
        } else if (c.kind == Kind::Fifo) {
            // A named pipe at the history's path; a plain blocking open of it for reading waits
            // for a writer that never comes, so the case finishing at all shows that no such wait
            // happens.
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            ASSERT_TRUE(std::filesystem::create_directory(file));
        }
        // A new home for each case, so each case's history is read afresh when the box is tapped.
        auto home = show(GameViewController::create());
        ASSERT_TRUE(runUntil([&] { return home->hotGameObj() != nullptr; }));
        tap(*home->inputField());
        settle();
        auto overlay = home->searchView();
        ASSERT_TRUE(overlay);
        EXPECT_TRUE(overlay->searchHistoryList().empty());
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("gameVideoSearchHistoyList.damaged-"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        // The deep file is set aside whole, at its full size; the other two keep their kind when
        // set aside, so the FIFO is still a FIFO and the directory is not one.
        if (c.kind == Kind::Deep)
            EXPECT_EQ(std::filesystem::file_size(aside[0]), deep.size());
        else
            EXPECT_EQ(std::filesystem::is_fifo(aside[0]), c.kind == Kind::Fifo);

        home->inputField()->insertText("王");
        home->inputField()->insertReturn();
        settle();
        EXPECT_EQ(
            CustomTools::readSavedDataListWithName("gameVideoSearchHistoyList"), (std::vector<std::string> { "王" }));
    }
}

TEST_F(SearchScreenTest, TheOverlayFollowsOnlyItsOwnField)
{
    auto overlay = GameVideoSearchView::create({ 0, 0, 375, 600 });
    auto own = kit::TextField::create({ 0, 0, 100, 30 });
    auto comment = kit::TextField::create({ 0, 0, 100, 30 });
    auto screen = show(BaseViewController::create());
    screen->view()->addSubview(own);
    screen->view()->addSubview(comment);
    // Only this field is observed; the comment field below gets focus and text, and the overlay
    // must ignore both.
    overlay->observeTextField(own);
    ASSERT_TRUE(comment->becomeFirstResponder());
    comment->insertText("一条评论");
    EXPECT_FALSE(overlay->currentSearchText()) << "a comment typed elsewhere is no search text";
    ASSERT_TRUE(own->becomeFirstResponder());
    own->insertText("王者");
    EXPECT_EQ(overlay->currentSearchText(), "王者");
}

TEST_F(SearchScreenTest, TheHomeSearchesFromTypingToResultsAndCancels)
{
    answer("/Category/getHotGamesAPI", gamesAnswer(3));
    answer("/Other/getClassByOrder", R"({"code":1,"body":[]})");
    answer(kSearchVideos, videosAnswer(20));
    signIn("7");
    auto home = show(GameViewController::create());
    ASSERT_TRUE(runUntil([&] { return home->hotGameObj() != nullptr; }));
    auto field = home->inputField();
    EXPECT_EQ(field->placeholder(), "搜索游戏视频");
    tap(*field);
    settle();
    // While searching, the cancel button shows in place of the select button.
    ASSERT_TRUE(home->cancel());
    EXPECT_FALSE(home->cancel()->isHidden());
    EXPECT_TRUE(home->selectBtn()->isHidden());
    auto overlay = home->searchView();
    ASSERT_TRUE(overlay);
    // The overlay sits 44 below the screen's top origin.
    EXPECT_EQ(overlay->frame().y(), home->origin_Y() + 44);
    EXPECT_EQ(overlay->hotGames().size(), 3u);
    // The search box's background starts at x 10 while searching; a cancel moves it back to 83.
    EXPECT_EQ(home->searchViewBG()->frame().x(), 10);

    // Return with nothing typed does nothing.
    field->insertReturn();
    settle();
    EXPECT_TRUE(visible<GameViewController>());

    field->insertText("王者 & 荣耀");
    EXPECT_EQ(overlay->currentSearchText(), "王者 & 荣耀");
    layout();
    EXPECT_TRUE(findText("搜索:王者 & 荣耀"));
    renderPNG();
    field->insertReturn();
    settle();
    auto results = visible<SearchResultViewController>();
    ASSERT_TRUE(results);
    // A game video search sends type "1", page 1 and limit 20, and the search is recorded in the
    // history.
    EXPECT_EQ(results->searchType(), SearchResultViewController::kGameVideos);
    EXPECT_EQ(overlay->searchHistoryList(), (std::vector<std::string> { "王者 & 荣耀" }));
    auto sent = waitForRequest(kSearchVideos);
    EXPECT_EQ(sent.queryValue("keyword"), "王者 & 荣耀");
    EXPECT_EQ(sent.queryValue("uid"), "7");
    EXPECT_EQ(sent.queryValue("type"), "1");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(sent.queryValue("limit"), "20");
    ASSERT_TRUE(runUntil([&] { return results->videoObj() != nullptr; }));
    // One row for each of the 20 videos in the answer.
    EXPECT_EQ(results->baseTableView()->numberOfRowsInSection(0), 20);
    layout();
    renderPNG("-results");

    // A row opens its video.
    results->didSelectRowAtIndexPath(*results->baseTableView(), { 0, 3 });
    ASSERT_EQ(openedVideos.size(), 1u);
    EXPECT_EQ(openedVideos[0].vid, "4");
    // Back to the home before cancelling, since cancelSearch acts on the home.
    results->navigationController()->popViewControllerAnimated(false);
    settle();

    home->cancelSearch();
    settle();
    EXPECT_FALSE(home->cancel());
    EXPECT_FALSE(home->searchView());
    EXPECT_FALSE(home->selectBtn()->isHidden());
    EXPECT_EQ(field->text(), "");
    // Cancelling removes the cancel button and the overlay, empties the field, shows the select
    // button again and moves the background back.
    EXPECT_EQ(home->searchViewBG()->frame().x(), 83);
}

TEST_F(SearchScreenTest, UserResultsPageDropALatePageAndFollowAndUnfollow)
{
    signIn("7");
    // Page 1 is twenty users, all followed (rela 3); page 2 is four users, not followed.
    server().answerJSON(apiRoute(kSearchUser) + "&page=1", searchUsersAnswer(20, 3));
    server().answerJSON(apiRoute(kSearchUser) + "&page=2", searchUsersAnswer(4));
    answer(kFollow, R"({"code":1})");
    auto results = SearchResultViewController::create();
    results->setKeywords("玩家");
    show(results);
    EXPECT_TRUE(findText("玩家"));
    ASSERT_TRUE(runUntil([&] { return results->friendsObj() != nullptr; }));
    EXPECT_EQ(waitForRequest(kSearchUser).queryValue("keyword"), "玩家");
    auto footer = results->refreshFootView();
    // A full first page of 20 keeps the footer for paging.
    EXPECT_TRUE(footer && results->baseTableView()->tableFooterView() == footer);
    results->loadmoreData();
    // 20 + 4 = 24; the short page detaches the footer.
    ASSERT_TRUE(runUntil([&] { return results->friendsObj()->body->size() == 24; }));
    EXPECT_NE(results->baseTableView()->tableFooterView(), results->refreshFootView());

    // A followed user shows "取消关注"; unfollowing sets the row to "关注".
    layout();
    EXPECT_TRUE(findText("取消关注"));
    renderPNG();
    auto row0 = results->baseTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(row0);
    auto button = std::dynamic_pointer_cast<kit::Button>(row0->accessoryView());
    ASSERT_TRUE(button);
    // Unfollowing row 0 sends type "0"; queryValue can be empty, so an absent type compares as "".
    results->cancelFollowAction(*button);
    auto sent = waitForRequest(kFollow);
    EXPECT_EQ(sent.queryValue("type") ? *sent.queryValue("type") : "", "0");
    // After the code 1 answer the row's record turns to rela 0.
    ASSERT_TRUE(runUntil([&] { return (*results->friendsObj()->body)[0]->rela == 0; }));

    // A page asked before a refresh is dropped.
    server().hold(apiRoute(kSearchUser) + "&page=2", StandInAnswer::json(searchUsersAnswer(20)));
    results->loadmoreData();
    waitForRequest(kSearchUser, 3);
    server().answerJSON(apiRoute(kSearchUser) + "&page=1", searchUsersAnswer(2));
    results->reloadData();
    ASSERT_TRUE(runUntil([&] { return results->friendsObj()->body->size() == 2; }));
    server().release();
    runFor(0.5);
    // The released late page is not appended: still 2 rows.
    EXPECT_EQ(results->friendsObj()->body->size(), 2u);

    // A row opens the user's page with the row's record, so that a follow made there shows
    // in the row on return.
    answer("/User/getUserInfoByParamAPI", R"({"code":1,"body":{"uid":"2","nickname":"玩家2","rela":0}})");
    results->didSelectRowAtIndexPath(*results->baseTableView(), { 0, 1 });
    settle();
    auto page = visible<OthersInfoViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->uid(), "2");
    // Pointer identity: the page edits the row's own record.
    EXPECT_EQ(page->friendsItem(), (*results->friendsObj()->body)[1]);
    ASSERT_TRUE(runUntil([&] { return page->userInfoObj() != nullptr; }));
    page->followAction();
    waitForRequest(kFollow, 2);
    // The follow answer is code 1, as registered at the start, so the page turns to followed.
    ASSERT_TRUE(runUntil([&] { return page->followed(); }));
    page->returnAction();
    settle();
    layout();
    auto row1 = results->baseTableView()->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(row1);
    auto follow = std::dynamic_pointer_cast<kit::Button>(row1->accessoryView());
    ASSERT_TRUE(follow);
    // The row shows the followed title because the page changed the record the list holds.
    EXPECT_EQ(follow->currentTitle(), "取消关注");
}

}
}
