// The hot-user ranking: the strip of hot games, the ranking of the chosen game, follow
// buttons that redraw their own row, and a late ranking for a game chosen before.

#include "Controller/Discover/HotUserViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "DiscoverTestSupport.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserObject.h"
#include "View/Cell/PeopleListCell.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

constexpr const char* kHotGames = "/Category/getHotGamesAPI";
constexpr const char* kRanking = "/User/getUserRankingAPI";
constexpr const char* kFollow = "/User/followAndUnfollowAPI";

// Games get gid "1" to "count"; the screen requests the ranking of gid 1 first.
std::string hotGames(int count)
{
    nlohmann::json body = nlohmann::json::array();
    for (int n = 1; n <= count; ++n)
        body.push_back({ { "gid", std::to_string(n) }, { "title", "热门游戏" + std::to_string(n) } });
    return nlohmann::json { { "code", 1 }, { "body", body } }.dump();
}

// Uids run from 101 upward whatever the prefix, so "二号1" also has uid 101; only the second user is
// followed.
std::string ranking(const std::string& prefix, int count)
{
    nlohmann::json body = nlohmann::json::array();
    for (int n = 1; n <= count; ++n)
        body.push_back({ { "uid", std::to_string(100 + n) }, { "nickname", prefix + std::to_string(n) },
            { "is_follow", n == 2 ? 1 : 0 }, { "fans_count", n } });
    return nlohmann::json { { "code", 1 }, { "body", body } }.dump();
}

class HotUserScreenTest : public DiscoverFixture {
protected:
    static std::size_t rows(const HotUserViewController& screen)
    {
        auto list = screen.hotUserObj();
        return list && list->body ? list->body->size() : 0;
    }
};

TEST_F(HotUserScreenTest, TheStripLoadsTheFirstGameAndFollowingRedrawsOneRow)
{
    signIn("7");
    answer(kHotGames, hotGames(8));
    // Each game's ranking is answered separately by appending "&gid=N" to the route.
    server().answerJSON(apiRoute(kRanking) + "&gid=1", ranking("一号", 3));
    server().answerJSON(apiRoute(kRanking) + "&gid=2", ranking("二号", 2));
    answer(kFollow, R"({"code":1,"message":"success"})");
    auto screen = show(HotUserViewController::create());
    auto sent = waitForRequest(kRanking);
    EXPECT_EQ(sent.queryValue("gid"), "1");
    EXPECT_EQ(sent.queryValue("uid"), "7");
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 3; }));
    ASSERT_TRUE(screen->segmentControl());
    EXPECT_EQ(screen->segmentControl()->items().size(), 8u);
    // The scroll view's content width equals the strip's width, so the whole strip can be
    // scrolled.
    EXPECT_EQ(screen->segmentScrollView()->contentSize().width, screen->segmentControl()->frame().width());
    EXPECT_GT(screen->segmentControl()->frame().width(), screen->segmentScrollView()->frame().width())
        << "eight games are wider than the screen and scroll sideways";
    // The table's top sits at 94, which is 64 + 30, directly below the strip.
    EXPECT_EQ(screen->baseTableView()->frame().y(), 64 + 30);
    layout();
    EXPECT_TRUE(findText("一号1"));
    EXPECT_TRUE(findText("取消关注")) << "the second user is followed";
    renderPNG();

    auto cells = findAll<PeopleListCell>();
    ASSERT_EQ(cells.size(), 3u);
    auto firstCell
        = std::find_if(cells.begin(), cells.end(), [](const auto& cell) { return cell->nick()->text() == "一号1"; });
    ASSERT_NE(firstCell, cells.end());
    ASSERT_TRUE((*firstCell)->accessoryView());
    // Tapping the first row's accessory sends a follow with type 1 for fid 101, the first user's
    // uid.
    tap(*(*firstCell)->accessoryView());
    auto follow = waitForRequest(kFollow);
    EXPECT_EQ(follow.queryValue("type"), "1");
    EXPECT_EQ(follow.queryValue("fid"), "101");
    auto first = (*screen->hotUserObj()->body)[0];
    // first is the shared item itself; the wait ends once the follow answer has updated it in
    // place.
    ASSERT_TRUE(runUntil([&] { return first->is_follow == 1; }));
    layout();
    auto shown = texts();
    // After the redraw there are two rows showing "取消关注" and one showing "关注".
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "取消关注"), 2) << "the first row now shows it too";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "关注"), 1);

    // Another game replaces the list.
    screen->segmentControl()->setSelectedSegmentIndex(1);
    EXPECT_EQ(waitForRequest(kRanking, 2).queryValue("gid"), "2");
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 2; }));

    // A row opens the user's page with the item, whose changes show on return.
    layout();
    tap("二号1");
    settle();
    auto page = visible<OthersInfoViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->uid(), "101");
}

TEST_F(HotUserScreenTest, DraggingTheStripSidewaysScrollsItWithoutChoosingAGame)
{
    signIn("7");
    answer(kHotGames, hotGames(8));
    answer(kRanking, ranking("一号", 3));
    auto screen = show(HotUserViewController::create());
    waitForRequest(kRanking);
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 3; }));
    layout();
    auto strip = screen->segmentScrollView();
    ASSERT_TRUE(strip);
    // Converting to nullptr gives window coordinates, which the touch calls below expect.
    kit::Rect onStrip = strip->convertRectTo(strip->bounds(), nullptr);
    // A finger lands on the third game and drags the strip to the left.
    kit::Point from { onStrip.x() + onStrip.width() * 0.7, onStrip.midY() };
    window()->touchDown(from);
    // Eight moves of 20 points each, 16 ms apart, carry the finger 160 points left, which matches
    // where touchUp lands.
    for (int step = 1; step <= 8; ++step) {
        advance(0.016);
        window()->touchMove({ from.x - step * 20, from.y });
    }
    window()->touchUp({ from.x - 160, from.y });
    settle();
    EXPECT_GT(strip->contentOffset().x, 0) << "the strip did not scroll";
    EXPECT_EQ(screen->segmentControl()->selectedSegmentIndex(), 0) << "the drag chose the game under the finger";
    // Only the initial ranking request may exist, which proves the drag selected nothing.
    EXPECT_EQ(server().requestsTo(apiRoute(kRanking)).size(), 1u) << "the drag asked for another ranking";

    // A tap still chooses at once.
    strip->setContentOffset({ 0, 0 });
    layout();
    window()->tap({ onStrip.x() + onStrip.width() * 0.7, onStrip.midY() });
    EXPECT_NE(screen->segmentControl()->selectedSegmentIndex(), 0);
    waitForRequest(kRanking, 2);
}

TEST_F(HotUserScreenTest, ALateRankingForAnEarlierGameIsDropped)
{
    answer(kHotGames, hotGames(2));
    // The gid 1 answer is held until release(), while gid 2 is answered at once.
    server().answer(apiRoute(kRanking) + "&gid=1", StandInAnswer::held(StandInAnswer::json(ranking("一号", 3))));
    server().answerJSON(apiRoute(kRanking) + "&gid=2", ranking("二号", 2));
    auto screen = show(HotUserViewController::create());
    waitForRequest(kRanking);
    screen->segmentControl()->setSelectedSegmentIndex(1);
    waitForRequest(kRanking, 2);
    ASSERT_TRUE(runUntil([&] { return rows(*screen) == 2; }));
    // Releasing delivers the older gid 1 ranking after gid 2 has already loaded; the screen must
    // keep gid 2's two rows.
    server().release();
    runFor(0.5);
    EXPECT_EQ(rows(*screen), 2u);
    EXPECT_EQ(*(*screen->hotUserObj()->body)[0]->nickname, "二号1");
}

TEST_F(HotUserScreenTest, WithoutHotGamesThereIsNoStripAndNoRanking)
{
    // A code-0 answer still sets hotGameObj, but it builds no strip and requests no ranking.
    answer(kHotGames, R"({"code":0,"message":"忙"})");
    auto screen = show(HotUserViewController::create());
    waitForRequest(kHotGames);
    runUntil([&] { return screen->hotGameObj() != nullptr; });
    // The extra time gives any wrongly sent ranking request a chance to appear before the check.
    runFor(0.3);
    EXPECT_FALSE(screen->segmentControl());
    EXPECT_TRUE(server().requestsTo(apiRoute(kRanking)).empty());

    // An empty body does build a strip, but with no game to select.
    answer(kHotGames, R"({"code":1,"body":[]})");
    auto empty = show(HotUserViewController::create());
    runUntil([&] { return empty->segmentControl() != nullptr; });
    runFor(0.3);
    EXPECT_TRUE(server().requestsTo(apiRoute(kRanking)).empty()) << "an empty strip selects no game";
}

}
}
