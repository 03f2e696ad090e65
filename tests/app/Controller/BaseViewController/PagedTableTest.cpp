// Paged list parts: two lists on one screen page apart (their own page, footer and
// pull-to-refresh), answers kept in page order whatever order they arrive in, and a late
// answer for a page asked before a refresh is dropped.

#include "BaseTestSupport.h"

#include "Common/RequestTool/Endpoints.h"
#include "Model/Video/VideoObject.h"
#include "kit/ui/ApplicationWindow.h"

#include <nlohmann/json.hpp>

namespace zun {
namespace {

using test::StandInAnswer;

// A screen with two lists side by side, each paging through its own action.
class TwoListScreen : public BaseViewController {
public:
    struct List {
        std::string action;
        std::shared_ptr<PagedTable> part;
        std::size_t rows = 0;
        int answers = 0;
        int dropped = 0;
    };

    static std::shared_ptr<TwoListScreen> create() { return std::shared_ptr<TwoListScreen>(new TwoListScreen()); }

    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        setUp(videos, { 0, 64, 160, 504 });
        setUp(users, { 160, 64, 160, 504 });
    }
    void load(List& list, PagedTable::Page page)
    {
        request<VideoObject>(
            Endpoints::url(list.action,
                { { "page", std::to_string(page.number) }, { "limit", std::to_string(list.part->pageSize()) } }),
            std::nullopt, [&list, page](kit::Result<std::shared_ptr<VideoObject>> answer) {
                std::size_t count = answer && (*answer)->body ? (*answer)->body->size() : 0;
                bool kept = list.part->didLoadPage(page, count, [&list, page, count] {
                    ++list.answers;
                    list.rows = page.number == 1 ? count : list.rows + count;
                    list.part->tableView()->reloadData();
                });
                if (!kept)
                    ++list.dropped;
            });
    }
    int numberOfRowsInSection(kit::TableView& tableView, int) override
    {
        return static_cast<int>(&tableView == videos.part->tableView().get() ? videos.rows : users.rows);
    }
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, kit::IndexPath) override { return 44; }

    List videos { "/Video/getVideoListAPI", nullptr };
    List users { "/User/getUserListAPI", nullptr };

private:
    TwoListScreen() = default;
    void setUp(List& list, kit::Rect frame)
    {
        list.part = addPagedTable(frame, TableStyle::Plain, SeparatorStyle::SingleLine);
        list.part->addPullRefreshTableHeadView();
        // The screen owns its parts, so the parts' actions may point at the screen's lists.
        list.part->setReloadAction([this, &list] { load(list, list.part->firstPage()); });
        list.part->setLoadMoreAction([this, &list] { load(list, list.part->nextPage()); });
    }
};

// The standard list as the base screen's header comment shows a new screen building it.
class HotVideosScreen : public BaseViewController {
public:
    static std::shared_ptr<HotVideosScreen> create() { return std::shared_ptr<HotVideosScreen>(new HotVideosScreen()); }
    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        setNavigationBarTitle("热门");
        addNavBarReturnButton();
        addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
        addPullRefreshTableHeadView();
    }
    void reloadData() override { load(pagedTable()->firstPage()); }
    void loadmoreData() override { load(pagedTable()->nextPage()); }
    void load(PagedTable::Page page)
    {
        std::weak_ptr<HotVideosScreen> weak = self<HotVideosScreen>();
        auto url = Endpoints::url(Endpoints::kHotVideos, { { "page", std::to_string(page.number) } });
        request<VideoObject>(url, std::nullopt, [weak, page](kit::Result<std::shared_ptr<VideoObject>> answer) {
            auto strong = weak.lock();
            std::size_t count = answer && (*answer)->body ? (*answer)->body->size() : 0;
            if (!strong)
                return;
            ++strong->answers;
            strong->lastWasError = !answer;
            strong->pagedTable()->didLoadPage(page, count, [weak, page, count] {
                auto screen = weak.lock();
                screen->rows = page.number == 1 ? count : screen->rows + count;
                screen->baseTableView()->reloadData();
            });
        });
    }
    int numberOfRowsInSection(kit::TableView&, int) override { return static_cast<int>(rows); }
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, kit::IndexPath) override { return 44; }

    std::size_t rows = 0;
    int answers = 0;
    bool lastWasError = false;

private:
    HotVideosScreen() = default;
};

std::string page(std::size_t count)
{
    nlohmann::json body = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i)
        body.push_back({ { "vid", std::to_string(i) } });
    return nlohmann::json { { "code", 1 }, { "body", body } }.dump();
}

class PagedTableTest : public test::BaseScreenFixture {
protected:
    const std::string kVideos = apiRoute("/Video/getVideoListAPI");
    const std::string kUsers = apiRoute("/User/getUserListAPI");

    // A person drags one list up until it rests at its end.
    void dragToBottom(const PagedTable& part)
    {
        auto& table = *part.tableView();
        double x = table.frame().x() + table.frame().width() / 2;
        for (int i = 0; i < 8; ++i) {
            window->drag({ x, 500 }, { x, 80 }, 6);
            advance(0.5);
            if (table.contentOffset().y >= table.maximumContentOffset().y - 0.5)
                return;
        }
    }
    static bool footerShown(const PagedTable& part)
    {
        return part.refreshFootView() && part.tableView()->tableFooterView() == part.refreshFootView();
    }
};

TEST_F(PagedTableTest, TwoListsOnOneScreenPageApart)
{
    server().answerOnce(kVideos, StandInAnswer::json(page(20)));
    server().answerOnce(kVideos, StandInAnswer::json(page(5)));
    server().answer(kUsers, StandInAnswer::json(page(20)));
    auto screen = TwoListScreen::create();
    showTabs({ screen });
    auto& videos = screen->videos;
    auto& users = screen->users;
    EXPECT_EQ(screen->pagedTableFor(*videos.part->tableView()), videos.part);
    EXPECT_EQ(screen->pagedTableFor(*users.part->tableView()), users.part);

    videos.part->reloadTableViewDataSource();
    users.part->reloadTableViewDataSource();
    EXPECT_TRUE(videos.part->isReloading());
    ASSERT_TRUE(runUntil([&] { return videos.answers == 1 && users.answers == 1; }));
    EXPECT_FALSE(videos.part->isReloading());
    EXPECT_FALSE(users.part->isReloading());
    EXPECT_TRUE(footerShown(*videos.part));
    EXPECT_TRUE(footerShown(*users.part));

    // The users list goes on to page 2; the videos list stays on its first page.
    dragToBottom(*users.part);
    ASSERT_TRUE(runUntil([&] { return users.answers == 2; }));
    EXPECT_EQ(server().requestsTo(kUsers).back().queryValue("page"), "2");
    EXPECT_EQ(server().requestsTo(kVideos).size(), 1u);
    EXPECT_EQ(users.rows, 40u);
    EXPECT_EQ(videos.rows, 20u);
    EXPECT_EQ(users.part->currentPage().number, 2);
    EXPECT_EQ(videos.part->currentPage().number, 1);

    // The videos list asks for its own page 2, which is its last.
    dragToBottom(*videos.part);
    ASSERT_TRUE(runUntil([&] { return videos.answers == 2; }));
    EXPECT_EQ(server().requestsTo(kVideos).back().queryValue("page"), "2");
    EXPECT_EQ(videos.rows, 25u);
    EXPECT_FALSE(videos.part->hasMorePages());
    EXPECT_FALSE(footerShown(*videos.part));
    EXPECT_TRUE(users.part->hasMorePages());
    EXPECT_TRUE(footerShown(*users.part));

    // At the end of the videos only the tip shows; the users list still pages on.
    std::size_t requests = server().requestCount();
    dragToBottom(*videos.part);
    EXPECT_EQ(server().requestCount(), requests);
    auto toasts = toastTexts();
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "已全部加载完了!"), toasts.end());
    settle();
    dragToBottom(*users.part);
    ASSERT_TRUE(runUntil([&] { return users.answers == 3; }));
    EXPECT_EQ(server().requestsTo(kUsers).back().queryValue("page"), "3");
    EXPECT_EQ(videos.answers, 2);
}

TEST_F(PagedTableTest, LateAnswerForAPageAskedBeforeARefreshIsDropped)
{
    server().answer(kVideos, StandInAnswer::json(page(20)));
    auto screen = TwoListScreen::create();
    showTabs({ screen });
    auto& videos = screen->videos;
    videos.part->reloadTableViewDataSource();
    ASSERT_TRUE(runUntil([&] { return videos.answers == 1; }));

    // Page 2 is on its way when the list is refreshed: its answer belongs to the old list.
    server().hold(kVideos, StandInAnswer::json(page(20)));
    videos.part->refreshTableFootDidRefresh(*videos.part->refreshFootView());
    ASSERT_TRUE(server().waitForRequests(2));
    videos.part->reloadTableViewDataSource();
    ASSERT_TRUE(server().waitForRequests(3));
    server().release();
    ASSERT_TRUE(runUntil([&] { return videos.answers + videos.dropped == 3; }));
    EXPECT_EQ(videos.dropped, 1);
    EXPECT_EQ(videos.rows, 20u);
    EXPECT_EQ(videos.part->currentPage().number, 1);
    EXPECT_FALSE(videos.part->isReloading());
    // The other list was never asked.
    EXPECT_EQ(screen->users.answers, 0);
    EXPECT_TRUE(server().requestsTo(kUsers).empty());
}

TEST_F(PagedTableTest, PagesCountOncePerNumberOfTheirOwnGenerationAndTheFooterFollowsEachInTurn)
{
    auto part = PagedTable::create({ 0, 0, 320, 400 }, TableStyle::Plain, SeparatorStyle::None);
    part->setPageSize(10);
    auto first = part->firstPage();
    EXPECT_EQ(first.number, 1);
    auto second = part->nextPage();
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.generation, first.generation);
    std::vector<std::int32_t> applied;
    // Whether the footer showed when each page's items went in.
    std::vector<bool> footers;
    auto deliver = [&](PagedTable::Page page, std::size_t count) {
        return part->didLoadPage(page, count, [&, page] {
            applied.push_back(page.number);
            footers.push_back(part->tableView()->tableFooterView() != nullptr);
        });
    };
    struct Case {
        const char* name;
        PagedTable::Page page;
        std::size_t count;
        bool counts;
        std::vector<std::int32_t> applied;
        std::vector<bool> footers;
    } cases[] = {
        { "a page of the same number, older list", { 2, first.generation - 1 }, 10, false, {}, {} },
        { "the second page before the first: it waits", second, 9, true, {}, {} },
        { "the first page, full: it goes in, then the second, short", first, 10, true, { 1, 2 }, { true, false } },
        { "the first page again", first, 10, false, { 1, 2 }, { true, false } },
        { "the second page again", second, 10, false, { 1, 2 }, { true, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deliver(c.page, c.count), c.counts);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(footers, c.footers);
        EXPECT_EQ(part->tableView()->tableFooterView() != nullptr, part->hasMorePages());
    }
    EXPECT_EQ(part->pages().droppedAnswers(), 3u);
    auto third = part->nextPage();
    EXPECT_TRUE(deliver(third, 10));
    EXPECT_TRUE(part->hasMorePages());
    EXPECT_EQ(applied.back(), 3);

    // A refresh drops what an earlier list still waits for.
    (void)part->nextPage();
    auto fifth = part->nextPage();
    EXPECT_TRUE(deliver(fifth, 10));
    EXPECT_EQ(part->pages().waitingAnswers(), 1u);
    auto refreshed = part->firstPage();
    EXPECT_NE(refreshed.generation, second.generation);
    EXPECT_EQ(part->pages().waitingAnswers(), 0u);
    EXPECT_FALSE(deliver({ 4, third.generation }, 10));
    EXPECT_TRUE(deliver(refreshed, 3));
    EXPECT_EQ(applied, (std::vector<std::int32_t> { 1, 2, 3, 1 }));
    EXPECT_FALSE(part->hasMorePages());
}

TEST_F(PagedTableTest, AnswersOfPagesAskedBeforeTheEarlierOnesCameAreKeptInPageOrder)
{
    // Pages 1 to 3 are asked for before any answer comes; the answers arrive in every order.
    const std::vector<std::vector<std::int32_t>> arrivals
        = { { 1, 2, 3 }, { 1, 3, 2 }, { 2, 1, 3 }, { 2, 3, 1 }, { 3, 1, 2 }, { 3, 2, 1 } };
    for (const auto& order : arrivals) {
        SCOPED_TRACE(::testing::PrintToString(order));
        auto part = PagedTable::create({ 0, 0, 320, 400 }, TableStyle::Plain, SeparatorStyle::None);
        std::vector<PagedTable::Page> asked { part->firstPage(), part->nextPage(), part->nextPage() };
        std::vector<std::int32_t> rows;
        for (std::int32_t number : order) {
            // Pages 1 and 2 are full; page 3 holds the last 5 items.
            std::size_t count = number == 3 ? 5 : 20;
            EXPECT_TRUE(part->didLoadPage(asked[static_cast<std::size_t>(number - 1)], count, [&rows, number, count] {
                for (std::size_t i = 0; i < count; ++i)
                    rows.push_back((number - 1) * 20 + static_cast<std::int32_t>(i) + 1);
            }));
        }
        ASSERT_EQ(rows.size(), 45u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i], static_cast<std::int32_t>(i) + 1) << "row " << i;
        EXPECT_EQ(part->pages().waitingAnswers(), 0u);
        EXPECT_FALSE(part->hasMorePages());
        EXPECT_FALSE(part->tableView()->tableFooterView()) << "the last page was short";
    }
}

TEST_F(PagedTableTest, StandardListPagesThroughTypedRequestsAndShowsTheErrorText)
{
    const std::string kHot = apiRoute("/Video/getHotVideoAPI");
    server().answerOnce(kHot, StandInAnswer::json(page(20)));
    auto screen = HotVideosScreen::create();
    showTabs({ screen });
    screen->reloadTableViewDataSource();
    EXPECT_TRUE(screen->isReloading());
    ASSERT_TRUE(runUntil([&] { return screen->answers == 1; }));
    EXPECT_EQ(server().lastRequest()->queryValue("page"), "1");
    EXPECT_FALSE(screen->isReloading());
    EXPECT_EQ(screen->rows, 20u);
    EXPECT_EQ(screen->baseTableView()->tableFooterView(), screen->refreshFootView());
    EXPECT_EQ(hudStatus(), "");

    // A failed next page is an error result: its text shows, the footer goes, the rows stay.
    server().answerOnce(kHot, StandInAnswer::failure(500));
    screen->loadmoreData();
    ASSERT_TRUE(runUntil([&] { return screen->answers == 2; }));
    EXPECT_EQ(server().lastRequest()->queryValue("page"), "2");
    EXPECT_TRUE(screen->lastWasError);
    EXPECT_EQ(hudStatus(), "网络错误");
    EXPECT_EQ(screen->rows, 20u);
    EXPECT_FALSE(screen->baseTableView()->tableFooterView());
    settle();

    // A refused page shows the refusal's text and still counts as an answer of no rows.
    server().answerOnce(kHot, StandInAnswer::json(R"({"code":20033})"));
    screen->reloadData();
    ASSERT_TRUE(runUntil([&] { return screen->answers == 3; }));
    EXPECT_FALSE(screen->lastWasError);
    EXPECT_EQ(hudStatus(), "你已经送过花了");
    EXPECT_EQ(screen->rows, 0u);
}

}
}
