// Every list that pages with the load-more footer keeps every page a person asked for. Two
// drags to the end before the server answers ask for pages 2 and 3; whichever answer comes
// first, the list ends with pages 1, 2 and 3 in order, and the footer follows the last page.
// A list with pull-to-refresh drops the answer of a page asked before the refresh.

#include "Common/Zun_Application.h"
#include "Controller/Discover/NearbyUserViewController.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Game/MoreGameViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "Controller/Game/SearchResultViewController.h"
#include "Controller/Game/TopGameViewController.h"
#include "Controller/User/MyFollowsOrFansViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/Dynamic/DynamicObject.h"
#include "Model/Game/HotGameObject.h"
#include "Model/User/FriendsObject.h"
#include "Model/User/NearbyUserObject.h"
#include "Model/Video/VideoObject.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/CustomView/ZunHotGameView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TileScrollView.h"
#include "support/ScreenFixture.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace zun::test {
namespace {

using json = nlohmann::json;

// Items n to n + count - 1 of a list answer, of the kind the list shows.
enum class Kind { Videos, Users, Games, Dynamics };

// Builds an answer body of `count` items numbered from `first`, each with its number as the id
// field its kind uses. For example, listPage(Kind::Videos, 21, 20) gives vids "21" to "40". For
// dynamics the number also goes into "content", which is the field the dynamic lists read back as
// ids.
std::string listPage(Kind kind, int first, int count)
{
    auto body = json::array();
    for (int n = first; n < first + count; ++n) {
        auto id = std::to_string(n);
        switch (kind) {
        case Kind::Videos:
            body.push_back({ { "vid", id }, { "title", "视频" + id }, { "length", 65 } });
            break;
        case Kind::Users:
            body.push_back({ { "uid", id }, { "nickname", "玩家" + id } });
            break;
        case Kind::Games:
            body.push_back({ { "gid", id }, { "title", "游戏" + id } });
            break;
        case Kind::Dynamics:
            body.push_back({ { "id", id }, { "uid", "5" }, { "d_type", "2" }, { "content", id },
                { "title", "视频" + id }, { "nickname", "小明" }, { "create_time", "0" } });
            break;
        }
    }
    // The answer is wrapped as code 1 with an empty message, so the screens read it as a good
    // answer.
    return json { { "code", 1 }, { "message", "" }, { "body", body } }.dump();
}

// Reads one optional string field from each item through a pointer to member, keeping the order
// the list holds. A null list or body gives an empty vector. A null item or an empty field gives
// "", so positions still line up with numbered().
template<typename List, typename Field> std::vector<std::string> idsOf(const std::shared_ptr<List>& list, Field field)
{
    std::vector<std::string> ids;
    if (list && list->body)
        for (const auto& item : *list->body)
            ids.push_back(item ? ((*item).*field).value_or("") : "");
    return ids;
}

// Gives what idsOf yields for a list made from listPage with the same numbers. For example,
// numbered(1, 20) is "1" to "20", so the two compare directly.
std::vector<std::string> numbered(int first, int count)
{
    std::vector<std::string> ids;
    for (int n = first; n < first + count; ++n)
        ids.push_back(std::to_string(n));
    return ids;
}

// Declared ahead so that PagedList::open can take the fixture by reference.
class PagedListsTest;

// One list of a screen that pages: where its pages come from, how a person brings it on
// screen, and what it holds.
struct PagedList {
    // Prints the parameter and starts each generated test name, so it must stay letters and digits
    // only.
    std::string name;
    // The API action; route() turns it into the routes of the page requests.
    std::string action;
    // Query items that tell this list's requests from the screen's others.
    std::string query;
    // Picks the id field listPage fills, which must match the field that ids reads.
    Kind kind;
    // Brings the list on screen and gives back its screen, or nullptr when the setup never got
    // that far.
    std::function<std::shared_ptr<BaseViewController>(PagedListsTest&)> open;
    // The ids of the items the list holds, in order.
    std::function<std::vector<std::string>(BaseViewController&)> ids;
    // The page bookkeeping the test watches: current page number and generation, dropped answers
    // and waiting answers.
    std::function<const PageSequence&(BaseViewController&)> pages;
    // When true, the test first checks that a page asked before a pull-to-refresh is dropped.
    bool pullsToRefresh;
};

// googletest calls this to print a parameter, so failures name the list instead of dumping its
// fields.
void PrintTo(const PagedList& list, std::ostream* out)
{
    *out << list.name;
}

// A reference dynamic_cast throws std::bad_cast when the screen is of another type, so a wrong
// pairing of opener and reader stops the test instead of reading a null.
template<typename Screen> Screen& as(BaseViewController& screen)
{
    return dynamic_cast<Screen&>(screen);
}

// Which held page the test releases first once pages 2 and 3 are both asked.
enum class FirstAnswer { Page3, Page2 };

void PrintTo(FirstAnswer first, std::ostream* out)
{
    *out << (first == FirstAnswer::Page3 ? "page 3 answers first" : "page 2 answers first");
}

// Answers held on the stand-in's threads until the test lets each one go.
class HeldPages {
public:
    // Wakes every waiting request, so no server thread is left blocked on m_changed when this
    // goes.
    ~HeldPages() { releaseAll(); }
    // The requests of the route are answered with answer(n) for the n-th of them (from 0),
    // each once the test has released it.
    void hold(HttpStandIn& server, const std::string& route, std::function<std::string(int)> answer)
    {
        server.on(route, [this, route, answer = std::move(answer)](const StandInRequest&) {
            std::unique_lock lock(m_mutex);
            // Counts requests per route, starting from 0. The first page-2 request gets n = 0 and
            // a repeat after a refresh gets n = 1.
            int n = m_arrived[route]++;
            // The predicate guards against spurious wakeups. A release made before the request
            // arrived is already in the set, so that request answers at once.
            m_changed.wait(lock, [&] { return m_all || m_released.contains({ route, n }); });
            return StandInAnswer::json(answer(n));
        });
    }
    // May come before or after request n arrives, because the pair stays in the set.
    void release(const std::string& route, int n)
    {
        std::lock_guard lock(m_mutex);
        m_released.insert({ route, n });
        m_changed.notify_all();
    }
    // m_all is never cleared, so after this every request of every held route answers without
    // waiting.
    void releaseAll()
    {
        std::lock_guard lock(m_mutex);
        m_all = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Number of requests seen so far for each route.
    std::map<std::string, int> m_arrived;
    // Pairs of route and request index that may be answered.
    std::set<std::pair<std::string, int>> m_released;
    bool m_all = false;
};

// Runs once for each pair of paged list and release order.
class PagedListsTest : public ScreenFixture, public ::testing::WithParamInterface<std::tuple<PagedList, FirstAnswer>> {
public:
    // What the list openers below do with the screen.
    using ScreenFixture::answer;
    using ScreenFixture::runUntil;
    using ScreenFixture::show;
    using ScreenFixture::signIn;
    using ScreenFixture::tap;
    using ScreenFixture::window;

protected:
    void TearDown() override
    {
        // The held answers go before the stand-in stops.
        m_held.releaseAll();
        ScreenFixture::TearDown();
    }

    // The query items go between the action's route and the page item. For example, GameRanking's
    // page 2 is apiRoute("/Category/getHotRankingGamesAPI") + "&type=1&page=2".
    std::string route(const PagedList& list, int page) const
    {
        return apiRoute(list.action) + list.query + "&page=" + std::to_string(page);
    }
    // Counts the requests the server has seen on exactly that route, page included.
    std::size_t asked(const PagedList& list, int page) { return server().requestsTo(route(list, page)).size(); }

    // Converting with a null target gives the view's rect in the coordinates that window()->drag
    // takes.
    [[nodiscard]] static kit::Rect onWindow(const kit::View& view)
    {
        return view.convertRectTo(view.bounds(), nullptr);
    }
    // A person drags the list up, again and again, until it asks for the page; then the
    // request reaches the server.
    bool dragUntilAsked(BaseViewController& screen, const PagedList& list, int page)
    {
        // The count is taken before dragging, so only a new request for the page counts. A page-2
        // request from before a refresh does not.
        const auto& pages = list.pages(screen);
        auto before = asked(list, page);
        kit::Rect frame = onWindow(*screen.baseTableView());
        double x = frame.x() + frame.width() / 3;
        // Each drag goes from 30 points above the bottom to 30 below the top in 6 steps, then lets
        // half a second pass. It gives up after 12 drags.
        for (int i = 0; i < 12 && pages.currentPage().number < page; ++i) {
            window()->drag({ x, frame.maxY() - 30 }, { x, frame.y() + 30 }, 6);
            advance(0.5);
        }
        // Fails if paging overshot the page or if no new request reached the server within
        // runUntil's wait.
        return pages.currentPage().number == page && runUntil([&] { return asked(list, page) > before; });
    }
    // A person drags the list down until it is back at its top and the pull refreshes it.
    bool pullUntilRefreshed(BaseViewController& screen, const PagedList& list)
    {
        const auto& pages = list.pages(screen);
        // A refresh is recognised by a new generation of the current page, not by its page number.
        auto generation = pages.currentPage().generation;
        auto before = asked(list, 1);
        kit::Rect frame = onWindow(*screen.baseTableView());
        double x = frame.x() + frame.width() / 3;
        // Each pull drags 300 points down from near the top. It gives up after 16 pulls.
        for (int i = 0; i < 16 && pages.currentPage().generation == generation; ++i) {
            window()->drag({ x, frame.y() + 30 }, { x, frame.y() + 330 }, 6);
            advance(0.5);
        }
        // The refresh must also send a new request for page 1, which the test answers without
        // holding.
        return pages.currentPage().generation != generation && runUntil([&] { return asked(list, 1) > before; });
    }
    static bool footerShown(const BaseViewController& screen)
    {
        // A null footer counts as not shown. Otherwise it must be the table's installed footer.
        auto footer = screen.refreshFootView();
        return footer && screen.baseTableView()->tableFooterView() == footer;
    }

    HeldPages m_held;
};

TEST_P(PagedListsTest, TwoDragsToTheEndBeforeTheAnswerKeepBothPagesInOrder)
{
    const auto& [list, first] = GetParam();
    // Page 1 is answered without holding, with a full 20 items, so the footer appears and paging
    // can go on.
    server().answerJSON(route(list, 1), listPage(list.kind, 1, 20));
    // Page 2 is full; page 3 holds the last 5 items. The first page 2 of the lists that
    // refresh is asked before the refresh and must be dropped.
    m_held.hold(server(), route(list, 2), [&list](int) { return listPage(list.kind, 21, 20); });
    // Five items, fewer than a full page of 20, so this page ends the list.
    m_held.hold(server(), route(list, 3), [&list](int) { return listPage(list.kind, 41, 5); });
    auto screen = list.open(*this);
    ASSERT_TRUE(screen);
    // Waits until the first page is on screen before any drag.
    ASSERT_TRUE(runUntil([&] { return list.ids(*screen) == numbered(1, 20); }));
    ASSERT_TRUE(footerShown(*screen));
    const auto& pages = list.pages(*screen);

    // Index of the page-2 request the main part releases. It stays 0 unless the refresh part has
    // used request 0 for the dropped answer, which leaves it at 1.
    int pageTwo = 0;
    if (list.pullsToRefresh) {
        ASSERT_TRUE(dragUntilAsked(*screen, list, 2));
        ASSERT_TRUE(pullUntilRefreshed(*screen, list));
        // Waits for the refreshed page 1 before the old page 2 is let go, so its answer arrives
        // into the new generation.
        ASSERT_TRUE(runUntil([&] { return !screen->isReloading(); }));
        // Releases request 0, the one from before the refresh, and moves pageTwo on to the next
        // request.
        m_held.release(route(list, 2), pageTwo++);
        ASSERT_TRUE(runUntil([&] { return pages.droppedAnswers() == 1; })) << "the late page is dropped";
        EXPECT_EQ(list.ids(*screen), numbered(1, 20));
        EXPECT_TRUE(footerShown(*screen));
    }

    // Two drags to the end while no answer has come.
    ASSERT_TRUE(dragUntilAsked(*screen, list, 2));
    // Page 2 is still held here, so page 3 is asked while page 2 is unanswered.
    ASSERT_TRUE(dragUntilAsked(*screen, list, 3));
    EXPECT_EQ(list.ids(*screen), numbered(1, 20));
    if (first == FirstAnswer::Page3) {
        m_held.release(route(list, 3), 0);
        // Page 3 arrives first and must be held back as the only waiting answer, leaving the shown
        // ids unchanged.
        ASSERT_TRUE(runUntil([&] { return pages.waitingAnswers() == 1; }));
        EXPECT_EQ(list.ids(*screen), numbered(1, 20)) << "page 3 waits for page 2";
        EXPECT_TRUE(footerShown(*screen));
        m_held.release(route(list, 2), pageTwo);
    } else {
        m_held.release(route(list, 2), pageTwo);
        // Page 2 alone extends the list to 40 before page 3 is let go.
        ASSERT_TRUE(runUntil([&] { return list.ids(*screen).size() == 40; }));
        EXPECT_EQ(list.ids(*screen), numbered(1, 40));
        m_held.release(route(list, 3), 0);
    }
    // Waits for at least 45 items; the exact comparison that follows fails on any extra or
    // misplaced item.
    ASSERT_TRUE(runUntil([&] { return list.ids(*screen).size() >= 45; }));
    EXPECT_EQ(list.ids(*screen), numbered(1, 45));
    EXPECT_EQ(pages.waitingAnswers(), 0u);
    // The short last page of 5 items ends paging, so the load-more footer goes.
    EXPECT_FALSE(footerShown(*screen)) << "the last page was short";
}

// The pages of the screen's paged table, shared by the lists that page through it.
const PageSequence& tablePages(BaseViewController& screen)
{
    return screen.pagedTable()->pages();
}

// Declared ahead because the list entries below call it before its definition.
std::shared_ptr<OthersInfoViewController> openOthersInfo(PagedListsTest& test, int segment);

// A user-info answer for uid "5", matching the uid the dynamic items carry.
std::string profile()
{
    return json {
        { "code", 1 }, { "body", { { "uid", "5" }, { "nickname", "小明" }, { "photos", json::array() } } }
    }.dump();
}

// Built once, on the first call, as a function-local static. The suite's instantiation reads it to
// make one parameter per entry.
const std::vector<PagedList>& pagedLists()
{
    static const std::vector<PagedList> lists {
        { "SearchedVideos", "/Video/serachAPI", "", Kind::Videos,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                auto screen = SearchResultViewController::create();
                screen->setSearchType(SearchResultViewController::kGameVideos);
                screen->setKeywords(" ");
                return test.show(screen);
            },
            [](BaseViewController& s) { return idsOf(as<SearchResultViewController>(s).videoObj(), &VideoItem::vid); },
            tablePages, true },
        { "SearchedUsers", "/Other/searchUser", "", Kind::Users,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                auto screen = SearchResultViewController::create();
                screen->setKeywords("玩家");
                return test.show(screen);
            },
            [](BaseViewController& s) {
                return idsOf(as<SearchResultViewController>(s).friendsObj(), &FriendsItem::uid);
            },
            tablePages, true },
        { "VideoClass", "/Other/getListByClass", "", Kind::Videos,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                auto screen = MoreGameViewController::create();
                screen->setClass_id(1);
                screen->setClass_name(std::string("精彩集锦"));
                return test.show(screen);
            },
            [](BaseViewController& s) { return idsOf(as<MoreGameViewController>(s).videoObj(), &VideoItem::vid); },
            tablePages, true },
        { "GamesHomeVideosOfAGame", "/Video/getHotVideoAPI", "&gid=2", Kind::Videos,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                auto& o = test;
                // Answers the home screen's other requests so it can load; the hot games get gids
                // 1 to 3.
                o.answer("/Category/getHotGamesAPI", listPage(Kind::Games, 1, 3));
                o.answer("/User/getHomeRankingAPI", listPage(Kind::Users, 100, 2));
                o.answer("/Other/getAdvc", R"({"code":1,"body":[]})");
                o.answer("/Other/getClassByOrder", R"({"code":1,"body":[]})");
                auto home = o.show(GameViewController::create());
                // Returns nullptr if the home screen never loads, which the test's
                // ASSERT_TRUE(screen) reports.
                if (!o.runUntil([&] { return home->hotGameObj() && home->selectedVideoObj(); }))
                    return nullptr;
                // Lays out the window so that the hot-game tiles have frames before one is tapped.
                o.window()->layoutIfNeeded();
                // A person taps the second hot game for its videos.
                std::vector<std::shared_ptr<ZunHotGameView>> tiles;
                for (const auto& subview : home->strip(GameViewController::kHotGames)->subviews())
                    if (auto tile = std::dynamic_pointer_cast<ZunHotGameView>(subview))
                        tiles.push_back(tile);
                // Needs two tiles; the entry's "&gid=2" query expects the second of the hot games
                // 1 to 3.
                if (tiles.size() < 2)
                    return nullptr;
                o.tap(*tiles[1]);
                return home;
            },
            [](BaseViewController& s) { return idsOf(as<GameViewController>(s).videoObj(), &VideoItem::vid); },
            tablePages, true },
        { "PlayedGames", "/User/getUserPlayGamesAPI", "", Kind::Games,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                // Signs in as uid "7" before the screen is shown.
                test.signIn("7");
                return test.show(MyGamesViewController::create());
            },
            [](BaseViewController& s) { return idsOf(as<MyGamesViewController>(s).hotGameObj(), &GameItem::gid); },
            tablePages, true },
        { "DynamicsFeed", "/Other/getMyDync", "", Kind::Dynamics,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                test.signIn("7");
                auto feed = DynamicViewController::create();
                feed->setDynType(DynamicViewController::kFeed);
                return test.show(feed);
            },
            [](BaseViewController& s) { return idsOf(as<DynamicViewController>(s).dynamic(), &DynamicItem::content); },
            tablePages, true },
        { "PlayersNearby", "/User/getNearPersonAPI", "", Kind::Users,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                auto screen = NearbyUserViewController::create();
                screen->setLatitude(30.5f);
                screen->setLongitude(114.25f);
                return test.show(screen);
            },
            [](BaseViewController& s) {
                return idsOf(as<NearbyUserViewController>(s).nearUserObj(), &NearbyUserItem::uid);
            },
            tablePages, true },
        { "Follows", "/User/getFollowsOrFansListAPI", "", Kind::Users,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                test.signIn("7");
                auto screen = MyFollowsOrFansViewController::create();
                screen->setType(1);
                screen->setUid("7");
                return test.show(screen);
            },
            [](BaseViewController& s) {
                return idsOf(as<MyFollowsOrFansViewController>(s).followsOrfansObj(), &FriendsItem::uid);
            },
            tablePages, true },
        { "AnotherUsersDynamics", "/Owner/getOwnerDync", "", Kind::Dynamics,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                // The two other-user lists share one opener and differ in the segment they select.
                return openOthersInfo(test, OthersInfoViewController::kDynamics);
            },
            [](BaseViewController& s) {
                return idsOf(as<OthersInfoViewController>(s).dynamicObj(), &DynamicItem::content);
            },
            [](BaseViewController& s) -> const PageSequence& { return as<OthersInfoViewController>(s).dynamicPages(); },
            false },
        { "AnotherUsersVideos", "/Video/getMyVideoAPI", "", Kind::Videos,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                return openOthersInfo(test, OthersInfoViewController::kVideos);
            },
            [](BaseViewController& s) { return idsOf(as<OthersInfoViewController>(s).videoObj(), &VideoItem::vid); },
            [](BaseViewController& s) -> const PageSequence& { return as<OthersInfoViewController>(s).videoPages(); },
            false },
        { "RecommendedFriends", "/Owner/getFriendBySystem", "", Kind::Users,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                test.signIn("7");
                return test.show(SeekFriendsViewController::create());
            },
            [](BaseViewController& s) {
                return idsOf(as<SeekFriendsViewController>(s).friendsObj(), &FriendsItem::uid);
            },
            [](BaseViewController& s) -> const PageSequence& {
                return as<SeekFriendsViewController>(s).recommendPages();
            },
            false },
        { "GameRanking", "/Category/getHotRankingGamesAPI", "&type=1", Kind::Games,
            [](PagedListsTest& test) -> std::shared_ptr<BaseViewController> {
                return test.show(TopGameViewController::create());
            },
            [](BaseViewController& s) { return idsOf(as<TopGameViewController>(s).listOf(1), &GameItem::gid); },
            [](BaseViewController& s) -> const PageSequence& { return *as<TopGameViewController>(s).pagesOf(1); },
            true },
    };
    return lists;
}

// Signs in, answers the profile, shows uid "5"'s page, then selects the segment. It returns
// nullptr if the segment control never appears.
std::shared_ptr<OthersInfoViewController> openOthersInfo(PagedListsTest& test, int segment)
{
    auto& o = test;
    o.signIn("7");
    o.answer("/User/getUserInfoByParamAPI", profile());
    auto page = OthersInfoViewController::create();
    page->setUid("5");
    page->setNickname("小明");
    o.show(page);
    if (!o.runUntil([&] { return page->segmentControl() != nullptr; }))
        return nullptr;
    page->segmentControl()->setSelectedSegmentIndex(segment);
    return page;
}

// Combines the 12 lists with both release orders into 24 tests. Names come out like
// "PlayedGames_Page3AnswersFirst".
INSTANTIATE_TEST_SUITE_P(EveryPagedList, PagedListsTest,
    ::testing::Combine(::testing::ValuesIn(pagedLists()), ::testing::Values(FirstAnswer::Page3, FirstAnswer::Page2)),
    [](const auto& test) {
        return std::get<0>(test.param).name
            + (std::get<1>(test.param) == FirstAnswer::Page3 ? "_Page3AnswersFirst" : "_Page2AnswersFirst");
    });

}
}
