// The user search of friend finding: search mode covers the lists with the saved history,
// a new text joins the history at its end once, an empty text is a search too, the clear
// button empties the saved list at once, and the cancel button leaves search mode.

#include "Common/CustomTools.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Discover/UserSearchView.h"
#include "DiscoverTestSupport.h"
#include "kit/ui/TableView.h"

#include <string>
#include <vector>

namespace zun::test {
namespace {

class ResultsStandIn : public BaseViewController {
public:
    static std::shared_ptr<ResultsStandIn> create() { return kit::ViewController::make<ResultsStandIn>(); }
    std::string keywords;

protected:
    friend class kit::ViewController;
    ResultsStandIn() = default;
};

class UserSearchTest : public DiscoverFixture {
protected:
    void SetUp() override
    {
        DiscoverFixture::SetUp();
        signIn("7");
        answer("/Owner/getFriendBySystem", R"({"code":1,"body":[]})");
        SeekFriendsViewController::setSearchResultsMaker([this](const std::string& keywords) {
            auto results = ResultsStandIn::create();
            results->keywords = keywords;
            searched.push_back(keywords);
            return results;
        });
    }
    void TearDown() override
    {
        SeekFriendsViewController::setSearchResultsMaker({});
        DiscoverFixture::TearDown();
    }
    static std::vector<std::string> saved()
    {
        return CustomTools::readSavedDataListWithName(UserSearchView::kHistoryName)
            .value_or(std::vector<std::string> {});
    }
    void search(SeekFriendsViewController& screen, const std::string& text)
    {
        screen.searchBar()->setText(text);
        screen.textDidChange(*screen.searchBar(), text);
        screen.searchBarSearchButtonClicked(*screen.searchBar());
        settle();
    }

    std::vector<std::string> searched;
};

TEST_F(UserSearchTest, SearchesJoinTheHistoryOnceAndTheClearButtonEmptiesItOnDisk)
{
    ASSERT_TRUE(CustomTools::saveDataList({ "老王" }, UserSearchView::kHistoryName));
    auto screen = show(SeekFriendsViewController::create());
    ASSERT_TRUE(screen->searchBar());
    EXPECT_EQ(screen->searchBar()->placeholder(), "Search");
    EXPECT_TRUE(screen->searchBarShouldBeginEditing(*screen->searchBar()));
    settle(0.5);
    auto history = screen->searchView();
    ASSERT_TRUE(history);
    EXPECT_EQ(screen->baseTableView()->frame().y(), 0) << "search mode covers the bar and the strip";
    EXPECT_EQ(history->frame().y(), 64);
    EXPECT_EQ(history->searchHistoryList(), (std::vector<std::string> { "老王" }));
    EXPECT_TRUE(history->tableFootView());
    history->tableView()->layoutIfNeeded();
    EXPECT_TRUE(findText("  搜索历史"));
    EXPECT_TRUE(findText("清除搜索记录"));
    EXPECT_TRUE(findText("取消"));
    renderPNG();

    search(*screen, "小明");
    EXPECT_EQ(saved(), (std::vector<std::string> { "老王", "小明" }));
    EXPECT_EQ(searched, (std::vector<std::string> { "小明" }));
    ASSERT_TRUE(visible<ResultsStandIn>());
    EXPECT_EQ(visible<ResultsStandIn>()->keywords, "小明");
    screen->navigationController()->popViewControllerAnimated(false);

    // A text already there is neither added again nor moved.
    search(*screen, "老王");
    EXPECT_EQ(saved(), (std::vector<std::string> { "老王", "小明" }));
    screen->navigationController()->popViewControllerAnimated(false);

    // Typing and deleting everything leaves the "搜索:" row; tapping it searches for the
    // empty text and stores it.
    screen->searchBar()->setText("a");
    screen->textDidChange(*screen->searchBar(), "a");
    screen->searchBar()->setText("");
    screen->textDidChange(*screen->searchBar(), "");
    EXPECT_EQ(history->numOfSection(), 2);
    history->tableView()->layoutIfNeeded();
    tap("搜索:");
    settle();
    EXPECT_EQ(saved(), (std::vector<std::string> { "老王", "小明", "" }));
    EXPECT_EQ(searched.back(), "");
    screen->navigationController()->popViewControllerAnimated(false);

    // A history row searches for its text without reordering the history.
    history->tableView()->layoutIfNeeded();
    tap("老王");
    settle();
    EXPECT_EQ(searched.back(), "老王");
    EXPECT_EQ(saved(), (std::vector<std::string> { "老王", "小明", "" }));
    screen->navigationController()->popViewControllerAnimated(false);

    history->clearSearchHistory();
    EXPECT_TRUE(saved().empty());
    EXPECT_FALSE(history->tableFootView());

    // The cancel button leaves search mode and drops the view.
    screen->searchBarCancelButtonClicked(*screen->searchBar());
    settle(0.5);
    EXPECT_FALSE(screen->searchView());
    EXPECT_FALSE(history->superview());
    EXPECT_EQ(screen->baseTableView()->frame().y(), 64 + 43);
    EXPECT_EQ(screen->searchBar()->text(), "");
}

}
}
