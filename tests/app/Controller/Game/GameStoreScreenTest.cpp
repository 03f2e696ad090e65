// A game's page: the header and the hot videos it asks for on opening, the details asked
// the first time their segment is chosen and never twice, the facts of a detail, and the
// mark button that needs a signed-in user and counts one game once however fast it is
// tapped.

#include "Common/Zun_Application.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "GameScreenTestSupport.h"
#include "Model/Game/GameDetailObject.h"
#include "Model/Game/GameItem.h"
#include "Model/Video/VideoObject.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "support/HttpStandIn.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zun::test {
namespace {

constexpr const char* kVideos = "/Video/getHotVideoAPI";
constexpr const char* kDetail = "/Category/getGameInfoAPI";
// The mark route both adds and removes a game; the type query value, "add" or "del", chooses
// which.
constexpr const char* kStoreMark = "/User/addOrDelGameAPI";

class GameStoreScreenTest : public GameScreenFixture {
protected:
    // A game whose id holds "&": sent unescaped, gid=9&x=1 would read as gid 9 plus a separate x,
    // so the requests below must carry the whole id as one value.
    static std::shared_ptr<GameItem> game(int isPlay = 0)
    {
        auto item = std::make_shared<GameItem>();
        item->gid = "9&x=1";
        item->title = "极品飞车";
        item->player_nums = 12;
        item->is_play = isPlay;
        return item;
    }
    // The game is set before the page is shown, so the request sent on opening already carries its
    // id.
    std::shared_ptr<GameStoreViewController> showPage(const std::shared_ptr<GameItem>& item)
    {
        auto page = GameStoreViewController::create();
        page->setGame(item);
        return show(page);
    }
    // The header sits in the table, which places it again whenever it reloads.
    void tapMark(const GameStoreViewController& page)
    {
        layout();
        tap(*page.markButton());
    }
};

TEST_F(GameStoreScreenTest, OpensOnTheHotVideosAndAsksForTheDetailsOnceWhenTheirSegmentIsChosen)
{
    // Both answers are registered up front, but only the videos are asked for on opening.
    answer(kVideos, videosAnswer(2));
    answer(kDetail,
        R"({"code":1,"body":{"about":"一款赛车游戏。","version":"1.2","filesize":1572864,)"
        R"("lasttime":"1418000000","image_list":["/shot/1.png","/shot/2.png"]}})");
    auto item = game();
    auto page = showPage(item);
    EXPECT_TRUE(findText("极品飞车"));
    EXPECT_TRUE(findText("12人在玩"));
    EXPECT_TRUE(findText("我在玩"));
    auto sent = waitForRequest(kVideos);
    EXPECT_EQ(sent.queryValue("gid"), "9&x=1") << "the id is escaped, so it stays one value";
    ASSERT_TRUE(runUntil([&] { return page->videoObj() != nullptr; }));
    layout();
    EXPECT_TRUE(findText("视频1"));
    EXPECT_TRUE(findText("视频2"));
    EXPECT_TRUE(server().requestsTo(apiRoute(kDetail)).empty()) << "the details wait for their segment";
    renderPNG("_videos");

    // Choosing a video row opens it as its thumbnail does.
    page->baseTableView()->selectRowAtIndexPath(kit::IndexPath { 0, 1 }, false, kit::TableViewScrollPosition::None);
    page->didSelectRowAtIndexPath(*page->baseTableView(), { 0, 1 });
    ASSERT_EQ(openedVideos.size(), 1u);
    EXPECT_EQ(openedVideos[0].vid, "2");
    // The opened page carries the second entry of the page's own list as its object.
    EXPECT_EQ(openedVideos[0].vObj, (*page->videoObj()->body)[1]);

    page->segmentControl()->setSelectedSegmentIndex(1);
    // Details are type 1, the index of the segment chosen.
    EXPECT_EQ(page->gameinfoType(), 1);
    EXPECT_EQ(page->baseTableView()->numberOfRowsInSection(0), 3) << "three rows before the answer";
    EXPECT_EQ(waitForRequest(kDetail).queryValue("gid"), "9&x=1");
    ASSERT_TRUE(runUntil([&] { return page->gameDetailObj() != nullptr; }));
    layout();
    // Screenshots sit in a horizontal scroll view: two of width 196 with 15 between and on each
    // side give 2 × 196 + 3 × 15 = 437 points of content.
    auto strips = findAll<kit::ScrollView>();
    bool screenshots = std::ranges::any_of(strips, [](const auto& strip) {
        return strip->contentSize().width == 2 * 196 + 3 * 15 && strip->frame().height() == 377;
    });
    EXPECT_TRUE(screenshots);
    renderPNG("_details");
    // The about text and the facts lie under the screenshots.
    page->baseTableView()->scrollToRowAtIndexPath({ 0, 2 }, kit::TableViewScrollPosition::Bottom, false);
    layout();
    // The size fact: 1572864 bytes is 1.5 × 1048576, expected as "1M". Type, device and system are
    // expected even though the answer has no such fields.
    for (const char* fact :
        { "软件介绍", "一款赛车游戏。", "类型: 动作", "大小: 1M", "版本: 1.2", "设备: iOS", "系统: iOS7.0及以上" })
        EXPECT_TRUE(findText(fact)) << fact;

    // Back to the videos and on to the details again: both are already held, so neither is asked
    // for a second time.
    page->segmentControl()->setSelectedSegmentIndex(0);
    page->segmentControl()->setSelectedSegmentIndex(1);
    runFor(0.2);
    EXPECT_EQ(server().requestsTo(apiRoute(kVideos)).size(), 1u);
    EXPECT_EQ(server().requestsTo(apiRoute(kDetail)).size(), 1u);
}

TEST_F(GameStoreScreenTest, ARefusedListIsAskedAgainWhenItsSegmentIsChosenAgain)
{
    // An empty list with code 0: the answer is refused, so no list is stored.
    answer(kVideos, videosAnswer(0, 0));
    auto page = showPage(game());
    waitForRequest(kVideos);
    runFor(0.3);
    EXPECT_FALSE(page->videoObj());
    // The page leaves the videos and comes back with a good answer now registered; a refused list
    // is asked for again.
    page->segmentControl()->setSelectedSegmentIndex(1);
    answer(kVideos, videosAnswer(1));
    page->segmentControl()->setSelectedSegmentIndex(0);
    waitForRequest(kVideos, 2);
    ASSERT_TRUE(runUntil([&] { return page->videoObj() != nullptr; }));
}

TEST_F(GameStoreScreenTest, AListAnswerForAGameThePageNoLongerShowsIsDropped)
{
    // The videos for game "9&x=1" are held while the page switches to game 10, so the answer
    // arrives for a game no longer shown.
    server().hold(apiRoute(kVideos), StandInAnswer::json(videosAnswer(3)));
    auto page = showPage(game());
    waitForRequest(kVideos);
    auto other = game();
    other->gid = "10";
    page->setGame(other);
    server().release();
    runFor(0.5);
    EXPECT_FALSE(page->videoObj());
}

TEST_F(GameStoreScreenTest, TheMarkButtonNeedsASignInAndCountsOneGameOnceHoweverQuicklyItIsTapped)
{
    // An empty list of videos, so opening the page asks for nothing else that matters here.
    answer(kVideos, videosAnswer(0));
    // Signed out: the login screen, and nothing sent.
    auto page = showPage(game());
    tapMark(*page);
    settle();
    EXPECT_TRUE(visible<IntroduceViewController>());
    EXPECT_TRUE(server().requestsTo(apiRoute(kStoreMark)).empty());

    // Signs in as user 7 and starts the count of the user's games at 1, so an add can be checked
    // as 2 and a removal as back to 1.
    signIn("7");
    Zun_Application::sharedApplication().setMyGamesCount(1);
    auto item = game();
    page = showPage(item);
    // The mark answer is held, so the second tap comes while the first request is still out.
    server().hold(apiRoute(kStoreMark), StandInAnswer::json(R"({"code":1})"));
    tapMark(*page);
    tapMark(*page);
    auto sent = waitForRequest(kStoreMark);
    // The page stays marking until the answer arrives; taps in that time send nothing.
    EXPECT_TRUE(page->isMarking());
    runFor(0.3);
    EXPECT_EQ(server().requestsTo(apiRoute(kStoreMark)).size(), 1u)
        << "the second tap came while the first was on its way";
    EXPECT_EQ(sent.queryValue("type"), "add");
    EXPECT_EQ(sent.queryValue("gid"), "9&x=1");
    EXPECT_EQ(sent.queryValue("uid"), "7");
    server().release();
    ASSERT_TRUE(runUntil([&] { return !page->isMarking(); }));
    // The add succeeded: the count goes 1 + 1 = 2, the game is marked as played and the button
    // offers to undo it.
    EXPECT_EQ(Zun_Application::sharedApplication().myGamesCount(), 2u);
    EXPECT_EQ(item->is_play, 1);
    EXPECT_EQ(page->markButton()->currentTitle(), "取消在玩");

    // Removing it again; a refused answer changes nothing.
    server().answer(apiRoute(kStoreMark), StandInAnswer::json(R"({"code":1})"));
    tapMark(*page);
    // The game is now played, so the next tap removes it.
    EXPECT_EQ(waitForRequest(kStoreMark, 2).queryValue("type"), "del");
    ASSERT_TRUE(runUntil([&] { return Zun_Application::sharedApplication().myGamesCount() == 1; }));
    EXPECT_EQ(page->markButton()->currentTitle(), "我在玩");
    // Code 2 is refused: button, game and count stay as the removal left them.
    server().answer(apiRoute(kStoreMark), StandInAnswer::json(R"({"code":2})"));
    tapMark(*page);
    waitForRequest(kStoreMark, 3);
    ASSERT_TRUE(runUntil([&] { return !page->isMarking(); }));
    EXPECT_EQ(page->markButton()->currentTitle(), "我在玩");
    EXPECT_EQ(item->is_play, 0);
    EXPECT_EQ(Zun_Application::sharedApplication().myGamesCount(), 1u);
}

// The videos' answer reloads the table; a person looking through the screenshots keeps the
// strip where they took it.
TEST_F(GameStoreScreenTest, TheScreenshotStripKeepsItsPlaceWhenTheVideosArrive)
{
    // Six screenshots: 6 × 196 + 7 × 15 = 1281 points wide, wider than the screen, so the strip
    // can be dragged.
    nlohmann::json shots = nlohmann::json::array();
    for (int n = 1; n <= 6; ++n)
        shots.push_back("/shot/" + std::to_string(n) + ".png");
    // The videos are held, so their reload of the table comes after the drag.
    server().hold(apiRoute(kVideos), StandInAnswer::json(videosAnswer(2)));
    answer(kDetail, nlohmann::json { { "code", 1 }, { "body", { { "image_list", shots } } } }.dump());
    auto page = showPage(game());
    waitForRequest(kVideos);
    // The right half of the strip under the header chooses the details.
    layout();
    const auto& segment = *page->segmentControl();
    // A point three quarters across the segment control, turned into window coordinates, lies in
    // its right half.
    tap(segment.convertPointTo({ segment.bounds().width() * 0.75, segment.bounds().midY() }, nullptr));
    ASSERT_EQ(page->gameinfoType(), 1);
    ASSERT_TRUE(runUntil([&] { return page->gameDetailObj() != nullptr; }));
    layout();
    // The screenshot strip is found by its content width; if several scroll views match, the last
    // one found is kept.
    auto findStrip = [&] {
        std::shared_ptr<kit::ScrollView> strip;
        for (const auto& scroll : findAll<kit::ScrollView>())
            if (scroll->contentSize().width == 6 * 196.0 + 7 * 15.0)
                strip = scroll;
        return strip;
    };
    auto strip = findStrip();
    ASSERT_TRUE(strip);
    kit::Point middle = strip->convertPointTo({ strip->bounds().midX(), strip->bounds().midY() }, nullptr);
    // Drags 240 points leftward through the strip's middle, moving it further into its content.
    window()->drag({ middle.x + 120, middle.y }, { middle.x - 120, middle.y });
    settle();
    // The strip has stopped, so the offset read next no longer changes.
    ASSERT_FALSE(strip->isDecelerating());
    double offset = strip->contentOffset().x;
    ASSERT_GT(offset, 100);

    server().release();
    ASSERT_TRUE(runUntil([&] { return page->videoObj() != nullptr; }));
    layout();
    auto shown = findStrip();
    ASSERT_TRUE(shown);
    // The strip must be the same view after the reload, not a replacement.
    EXPECT_EQ(shown.get(), strip.get()) << "the strip was made anew";
    // And its offset is the one the drag left.
    EXPECT_EQ(shown->contentOffset().x, offset);
}

// Ten thousand screenshots: the strip makes views (and picture loads) only for those on
// screen and the one beside each side, and scrolling reaches the last one.
TEST_F(GameStoreScreenTest, TenThousandScreenshotsMakeViewsOnlyAroundTheScreen)
{
    constexpr int kMany = 10000;
    nlohmann::json shots = nlohmann::json::array();
    for (int n = 1; n <= kMany; ++n)
        shots.push_back("/shot/" + std::to_string(n) + ".png");
    answer(kVideos, videosAnswer(0));
    answer(kDetail, nlohmann::json { { "code", 1 }, { "body", { { "image_list", shots } } } }.dump());
    auto page = showPage(game());
    page->segmentControl()->setSelectedSegmentIndex(1);
    // The wait gets a limit of 30 for the ten thousand entry answer.
    ASSERT_TRUE(runUntil([&] { return page->gameDetailObj() != nullptr; }, 30));
    layout();
    // 10000 × 196 + 10001 × 15 = 2,110,015 points.
    const double contentWidth = kMany * 196.0 + (kMany + 1) * 15.0;
    std::shared_ptr<kit::ScrollView> strip;
    for (const auto& scroll : findAll<kit::ScrollView>())
        if (scroll->contentSize().width == contentWidth)
            strip = scroll;
    ASSERT_TRUE(strip);
    // Counts every screenshot request the server has seen, one per picture load.
    auto pictureLoads = [&] {
        return std::ranges::count_if(
            server().requests(), [](const StandInRequest& sent) { return sent.path.starts_with("/shot/"); });
    };
    auto loaded = [&](int n) {
        return std::ranges::any_of(server().requests(),
            [&](const StandInRequest& sent) { return sent.path == "/shot/" + std::to_string(n) + ".png"; });
    };

    // 320 points show the first two screenshots; the third is ready beside them.
    EXPECT_EQ(strip->subviews().size(), 3u);
    // Tiles start at 15, 226 and 437: the first two reach into the 320 points shown and the third
    // is the one beside them.
    ASSERT_TRUE(runUntil([&] { return pictureLoads() == 3; }));
    EXPECT_TRUE(loaded(1) && loaded(2) && loaded(3));

    // Scrolls to the far end in one step, skipping every tile in between.
    strip->setContentOffset(strip->maximumContentOffset());
    EXPECT_LE(strip->subviews().size(), 3u);
    auto last = std::ranges::find_if(
        strip->subviews(), [](const auto& tile) { return tile->frame().x() == 15 + 211.0 * (kMany - 1); });
    ASSERT_NE(last, strip->subviews().end());
    // At the maximum offset, 2,110,015 - 320 = 2,109,695, the bounds cover the last tile's origin.
    EXPECT_TRUE(strip->bounds().contains((*last)->frame().origin));
    ASSERT_TRUE(runUntil([&] { return loaded(kMany); }));
    runFor(0.2);
    // Three loads at the start and at most three at the end: none of the tiles in between were
    // fetched.
    EXPECT_LE(pictureLoads(), 6);
    renderPNG();
}

}
}
