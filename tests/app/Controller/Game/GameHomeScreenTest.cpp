// The games home: what it asks at start, its strips by segment and sign-in state, the
// featured classes and a game's hot videos with their paging, the refresh order, a late
// page dropped, and the banner's taps.

#include "Common/Zun_Application.h"
#include "Controller/Game/AdView.h"
#include "Controller/Game/AddGamesViewController.h"
#include "Controller/Game/AdvDetailViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Game/MoreGameViewController.h"
#include "Controller/Game/SearchResultViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "GameScreenTestSupport.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Video/AdvItem.h"
#include "Model/Video/SelectedVideoObject.h"
#include "Model/Video/VideoObject.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/CustomView/UserHeadView.h"
#include "View/CustomView/ZunHotGameView.h"
#include "View/CustomView/ZunHotUserView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TileScrollView.h"
#include "support/HttpStandIn.h"
#include "support/PngFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zun::test {
namespace {

// Routes of the home's requests. apiRoute() turns each into the path the checks look up.
constexpr const char* kHomeHotGames = "/Category/getHotGamesAPI";
constexpr const char* kMyGames = "/User/getUserPlayGamesAPI";
constexpr const char* kFriendGames = "/Owner/getFriendGame";
constexpr const char* kRanking = "/User/getHomeRankingAPI";
constexpr const char* kAds = "/Other/getAdvc";
constexpr const char* kFeatured = "/Other/getClassByOrder";
constexpr const char* kHotVideos = "/Video/getHotVideoAPI";

// Each (name, count) pair becomes one class, numbered from 1 upward, with count videos. For
// example, {"精彩集锦", 3} gives class_id 1 with vids 精彩集锦1 to 精彩集锦3 and titles 精彩集锦视频1 to 3. A count
// of 0 gives an empty list.
std::string featuredAnswer(const std::vector<std::pair<std::string, int>>& classes)
{
    auto body = nlohmann::json::array();
    int classId = 1;
    for (const auto& [name, count] : classes) {
        auto list = nlohmann::json::array();
        for (int n = 1; n <= count; ++n)
            list.push_back({ { "vid", name + std::to_string(n) }, { "title", name + "视频" + std::to_string(n) } });
        body.push_back({ { "class_id", classId++ }, { "class_name", name }, { "list", list } });
    }
    return nlohmann::json { { "code", 1 }, { "body", body } }.dump();
}

std::string adsAnswer(const std::vector<nlohmann::json>& ads)
{
    return nlohmann::json { { "code", 1 }, { "body", ads } }.dump();
}

// Users get uids 100 + n, so a count of 2 gives "101" and "102" with nicknames 红人1 and 红人2. The
// last of ten thousand is "10100".
std::string usersAnswer(int count)
{
    auto body = nlohmann::json::array();
    for (int n = 1; n <= count; ++n)
        body.push_back({ { "uid", std::to_string(100 + n) }, { "nickname", "红人" + std::to_string(n) } });
    return nlohmann::json { { "code", 1 }, { "body", body } }.dump();
}

class GameHomeScreenTest : public GameScreenFixture {
protected:
    // Answers every request the home makes at start, and those after sign-in, before any test
    // shows it. A test that needs another answer registers it again before showHome().
    void SetUp() override
    {
        GameScreenFixture::SetUp();
        answer(kHomeHotGames, gamesAnswer(3));
        answer(kRanking, usersAnswer(2));
        answer(kAds, adsAnswer({}));
        answer(kFeatured, featuredAnswer({ { "精彩集锦", 3 }, { "新手教学", 0 } }));
        answer(kMyGames, gamesAnswer(2, 1, 10));
        answer(kFriendGames, gamesAnswer(1, 1, 20));
    }

    // Waits for the three models the home fills at start. A timeout records a failure but still
    // returns the home.
    std::shared_ptr<GameViewController> showHome(double timeoutSeconds = 10)
    {
        auto home = show(GameViewController::create());
        EXPECT_TRUE(runUntil(
            [&] { return home->hotGameObj() && home->selectedVideoObj() && home->hotUserObj(); }, timeoutSeconds));
        return home;
    }

    // Only the tiles made at the strip's current scroll position are returned, not one per game.
    static std::vector<std::shared_ptr<ZunHotGameView>> tilesOf(const GameViewController& home, std::int32_t number)
    {
        std::vector<std::shared_ptr<ZunHotGameView>> tiles;
        for (const auto& subview : home.strip(number)->subviews())
            if (auto tile = std::dynamic_pointer_cast<ZunHotGameView>(subview))
                tiles.push_back(tile);
        return tiles;
    }
    // Returns the first button in my-games strip, which is the "+". It returns null when the strip
    // has none.
    static std::shared_ptr<kit::Button> plusOf(const GameViewController& home)
    {
        for (const auto& subview : home.strip(GameViewController::kMyGames)->subviews())
            if (auto button = std::dynamic_pointer_cast<kit::Button>(subview))
                return button;
        return nullptr;
    }
    // The footer counts as shown only while it is set as the table's footer, not merely while it
    // exists.
    static bool footerShown(const BaseViewController& screen)
    {
        auto footer = screen.refreshFootView();
        return footer && screen.baseTableView()->tableFooterView() == footer;
    }
    static std::size_t videoCount(const GameViewController& home)
    {
        return home.videoObj() && home.videoObj()->body ? home.videoObj()->body->size() : 0;
    }
    // The last ScrollView among the panel's subviews is drawn on top. The strip whose number
    // matches it is the one showing.
    bool stripShown(const GameViewController& home, std::int32_t number)
    {
        const auto& panel = home.strip(number)->superview()->subviews();
        std::shared_ptr<kit::View> topStrip;
        for (const auto& subview : panel)
            if (std::dynamic_pointer_cast<kit::ScrollView>(subview))
                topStrip = subview;
        return topStrip == home.strip(number);
    }
};

TEST_F(GameHomeScreenTest, StartsWithTheHotGamesUsersAdsAndFeaturedClassesAndOnlyThePlusSignedOut)
{
    auto home = showHome();
    EXPECT_EQ(server().requestsTo(apiRoute(kHomeHotGames)).size(), 1u);
    EXPECT_EQ(server().requestsTo(apiRoute(kAds)).size(), 1u);
    EXPECT_TRUE(server().requestsTo(apiRoute(kMyGames)).empty());
    EXPECT_TRUE(server().requestsTo(apiRoute(kFriendGames)).empty());
    EXPECT_TRUE(home->selectBtn()->isSelected()) << "the featured answer switches to the classes";
    // The head is 242 points tall with no ad, since an empty ad list makes no banner.
    EXPECT_EQ(home->headView()->frame().height(), 242);
    EXPECT_FALSE(home->ad()) << "an empty ad list makes no banner";
    EXPECT_EQ(home->segment()->items(), (std::vector<std::string> { "热门游戏", "我的游戏", "好友在玩", "红人榜" }));

    auto hot = tilesOf(*home, GameViewController::kHotGames);
    ASSERT_EQ(hot.size(), 3u);
    // Tiles are 75 points wide after an 18-point start, so tile 1 sits at x = 18 + 75 = 93. The
    // strip holds 3 * 75 + 18 = 243.
    EXPECT_EQ(hot[1]->frame().x(), 18 + 75);
    EXPECT_EQ(hot[2]->gameName()->text(), "游戏3");
    EXPECT_EQ(home->strip(GameViewController::kHotGames)->contentSize().width, 75 * 3 + 18);
    EXPECT_TRUE(stripShown(*home, GameViewController::kHotGames));

    // The featured classes: a section each, two videos to a row; an empty class has no rows.
    auto table = home->baseTableView();
    // Two videos share a row. The class with 3 videos has ceil(3 / 2) = 2 rows, and the class with
    // none has 0 rows.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    layout();
    // The class name is drawn with a leading space, so the search text carries one.
    EXPECT_TRUE(findText(" 精彩集锦"));
    renderPNG();

    // Signed out, my games hold only the "+" at the start, which asks for a login.
    home->segment()->setSelectedSegmentIndex(GameViewController::kMyGames);
    EXPECT_TRUE(stripShown(*home, GameViewController::kMyGames));
    auto plus = plusOf(*home);
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->frame().x(), 18);
    tap(*plus);
    settle();
    EXPECT_TRUE(visible<IntroduceViewController>());
    EXPECT_FALSE(visible<AddGamesViewController>());

    home->segment()->setSelectedSegmentIndex(GameViewController::kFriendsGames);
    EXPECT_TRUE(tilesOf(*home, GameViewController::kFriendsGames).empty());
    // Signed out, the friends strip neither shows tiles nor asks for friends' games, even after
    // time passes.
    runFor(0.2);
    EXPECT_TRUE(server().requestsTo(apiRoute(kFriendGames)).empty());
}

TEST_F(GameHomeScreenTest, SignInNoticesFetchOrEmptyTheUsersStripsAndANewCountWaitsForTheNextAppearance)
{
    auto home = showHome();
    // Signing in asks for my games with a limit of 999 and for the friends' games. The segment
    // then moves to my games.
    signIn("7");
    EXPECT_EQ(waitForRequest(kMyGames).queryValue("uid"), "7");
    EXPECT_EQ(waitForRequest(kMyGames).queryValue("limit"), "999");
    EXPECT_EQ(waitForRequest(kFriendGames).queryValue("uid"), "7");
    ASSERT_TRUE(runUntil([&] { return home->myGameObj() && home->friendsGameObj(); }));
    EXPECT_EQ(home->segment()->selectedSegmentIndex(), GameViewController::kMyGames);
    EXPECT_EQ(tilesOf(*home, GameViewController::kMyGames).size(), 2u);
    // With two tiles the "+" moves after them, to x = 18 + 75 * 2 = 168.
    EXPECT_EQ(plusOf(*home)->frame().x(), 18 + 75 * 2);

    // A second notice fetches nothing new but still shows the user's games.
    home->segment()->setSelectedSegmentIndex(GameViewController::kHotUsers);
    // Setting the same login state again returns the segment to my games, but my games are fetched
    // only once.
    Zun_Application::sharedApplication().setIsLogin(true);
    EXPECT_EQ(home->segment()->selectedSegmentIndex(), GameViewController::kMyGames);
    runFor(0.2);
    EXPECT_EQ(server().requestsTo(apiRoute(kMyGames)).size(), 1u);

    // A new played-games count: fetched when the home shows again, not before.
    Zun_Application::sharedApplication().setMyGamesCount(5);
    EXPECT_TRUE(home->updateMyGames());
    runFor(0.2);
    EXPECT_EQ(server().requestsTo(apiRoute(kMyGames)).size(), 1u);
    home->viewWillAppear(false);
    waitForRequest(kMyGames, 2);
    EXPECT_FALSE(home->updateMyGames());

    // Signing out drops both models and their tiles but leaves the segment on my games.
    Zun_Application::sharedApplication().setIsLogin(false);
    EXPECT_FALSE(home->myGameObj());
    EXPECT_FALSE(home->friendsGameObj());
    EXPECT_TRUE(tilesOf(*home, GameViewController::kMyGames).empty());
    EXPECT_TRUE(tilesOf(*home, GameViewController::kFriendsGames).empty());
    EXPECT_EQ(home->segment()->selectedSegmentIndex(), GameViewController::kMyGames);
}

TEST_F(GameHomeScreenTest, AGameTileShowsItsHotVideosPagedAndTheFeaturedButtonGoesBack)
{
    // Game 2's first page is a full 20 videos and its second page has 7. The footer checks rely on
    // this split.
    server().answerJSON(apiRoute(kHotVideos) + "&gid=2&page=1", videosAnswer(20));
    server().answerJSON(apiRoute(kHotVideos) + "&gid=2&page=2", videosAnswer(7));
    auto home = showHome();
    layout();
    // The second hot tile is game 2. Tapping it leaves the featured mode and puts the selection
    // mark on that tile.
    tap(*tilesOf(*home, GameViewController::kHotGames)[1]);
    EXPECT_FALSE(home->selectBtn()->isSelected());
    EXPECT_EQ(home->selectedIndex(), 1);
    EXPECT_EQ(home->selectedView()->superview(), tilesOf(*home, GameViewController::kHotGames)[1]);
    auto sent = waitForRequest(kHotVideos);
    EXPECT_EQ(sent.queryValue("gid"), "2");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(sent.queryValue("limit"), "20");
    ASSERT_TRUE(runUntil([&] { return videoCount(*home) == 20; }));
    EXPECT_TRUE(footerShown(*home));
    EXPECT_EQ(home->baseTableView()->numberOfSections(), 1);
    // 20 videos at two per row fill 10 rows in one section.
    EXPECT_EQ(home->baseTableView()->numberOfRowsInSection(0), 10);
    layout();
    EXPECT_TRUE(findText(" 精品视频"));
    renderPNG();

    // Tapping the marked tile again asks nothing.
    tap(*tilesOf(*home, GameViewController::kHotGames)[1]);
    home->loadmoreData();
    EXPECT_EQ(waitForRequest(kHotVideos, 2).queryValue("page"), "2");
    ASSERT_TRUE(runUntil([&] { return videoCount(*home) == 27; }));
    // After the short page 7 videos are added, giving 27, and the footer is removed.
    EXPECT_FALSE(footerShown(*home));
    EXPECT_EQ(server().requestsTo(apiRoute(kHotVideos)).size(), 2u);

    // The featured button: back to the held classes without a request, the mark taken off.
    tap(*home->selectBtn());
    EXPECT_TRUE(home->selectBtn()->isSelected());
    EXPECT_EQ(home->selectedIndex(), -1);
    EXPECT_FALSE(home->selectedView()->superview());
    EXPECT_EQ(home->baseTableView()->numberOfSections(), 2);
    home->loadmoreData();
    runFor(0.2);
    // The held classes are shown again without asking the featured route a second time.
    EXPECT_EQ(server().requestsTo(apiRoute(kFeatured)).size(), 1u);
    EXPECT_EQ(server().requestsTo(apiRoute(kHotVideos)).size(), 2u) << "load-more in featured mode asks nothing";

    // A class head opens the class's full list.
    layout();
    tap(" 精彩集锦");
    settle();
    auto more = visible<MoreGameViewController>();
    ASSERT_TRUE(more);
    EXPECT_EQ(more->class_id(), 1);
}

TEST_F(GameHomeScreenTest, ALatePageOfAGameNoLongerShownOrAskedBeforeARefreshIsDropped)
{
    // Game 1's answer is held until release(). Game 3's answer comes at once, so game 3's page
    // arrives first.
    server().hold(apiRoute(kHotVideos) + "&gid=1", StandInAnswer::json(videosAnswer(20)));
    server().answerJSON(apiRoute(kHotVideos) + "&gid=3", videosAnswer(2));
    auto home = showHome();
    layout();
    tap(*tilesOf(*home, GameViewController::kHotGames)[0]);
    waitForRequest(kHotVideos);
    tap(*tilesOf(*home, GameViewController::kHotGames)[2]);
    ASSERT_TRUE(runUntil([&] { return videoCount(*home) == 2; }));
    // Game 1's held page is released after game 3 is showing. The count must stay at game 3's two
    // videos.
    server().release();
    runFor(0.5);
    EXPECT_EQ(videoCount(*home), 2u) << "the first game's page came too late";
    EXPECT_FALSE(footerShown(*home));

    // A page asked before a refresh is dropped as well.
    server().hold(apiRoute(kHotVideos) + "&gid=3&page=2", StandInAnswer::json(videosAnswer(20)));
    home->loadmoreData();
    waitForRequest(kHotVideos, 3);
    // Clearing first means only the refresh's requests are counted below.
    server().clearRequests();
    home->reloadData();
    // The refresh asks the ads, the list's first page and the three game strips (the
    // requests run side by side, so the stand-in may receive them in any order).
    ASSERT_TRUE(runUntil([&] { return server().requestCount() >= 5; }));
    std::vector<std::string> asked;
    for (const auto& request : server().requests())
        asked.push_back(request.path + "?" + request.query);
    for (const char* action : { "getAdvc", "getHotVideoAPI", "getHotGamesAPI", "getUserPlayGamesAPI", "getFriendGame" })
        EXPECT_EQ(
            std::ranges::count_if(asked, [&](const std::string& a) { return a.find(action) != std::string::npos; }), 1)
            << action;
    EXPECT_EQ(server().requestsTo(apiRoute(kHotVideos))[0].queryValue("page"), "1");
    // Waits until the refresh has finished on page 1 before releasing the held page 2. The page
    // must not add its 20 videos.
    ASSERT_TRUE(runUntil([&] { return home->currentPage() == 1 && !home->isReloading(); }));
    server().release();
    runFor(0.5);
    EXPECT_EQ(videoCount(*home), 2u);
}

TEST_F(GameHomeScreenTest, TheBannerShowsEachAdAndATapOpensWhatItsLinkNames)
{
    // Three kinds of ad link: a keyword next to a video id, a video id alone, and an address with
    // neither, marked needlogin 0.
    answer(kAds,
        adsAnswer({ { { "name", "搜索活动" }, { "image", "/ad/1.png" },
                        { "link", "http://x/?vid=9&keyword=%E7%8E%8B%E8%80%85" } },
            { { "name", "视频活动" }, { "image", "/ad/2.png" }, { "link", "http://x/?vid=42" } },
            { { "name", "抽奖" }, { "image", "/ad/3.png" }, { "needlogin", 0 }, { "link", "https://x/lottery" } } }));
    auto home = showHome();
    ASSERT_TRUE(runUntil([&] { return home->ad() != nullptr; }));
    auto ad = home->ad();
    // The banner is 100 points tall and as wide as the home. It scrolls across one width per ad,
    // three in total.
    EXPECT_EQ(ad->frame().height(), 100);
    EXPECT_EQ(ad->frame().width(), home->view()->frame().width());
    EXPECT_EQ(ad->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(ad->des()->text(), "搜索活动");
    EXPECT_EQ(ad->scrollView()->contentSize().width, ad->frame().width() * 3);

    // The banner has no timer: on the manual clock it stays on its page.
    settle(30);
    EXPECT_EQ(ad->pageControl()->currentPage(), 0);
    EXPECT_EQ(ad->scrollView()->contentOffset().x, 0);

    // A later ad answer does not refill the banner.
    home->getAdv();
    waitForRequest(kAds, 2);
    runFor(0.3);
    EXPECT_EQ(home->ad(), ad);
    EXPECT_EQ(ad->dataList().size(), 3u);
    layout();
    renderPNG();

    // A keyword (also when a video id is named) opens the search, decoded.
    ad->tapGestureAction();
    settle();
    auto results = visible<SearchResultViewController>();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->keywords(), "王者");
    EXPECT_EQ(results->searchType(), SearchResultViewController::kGameVideos);
    EXPECT_TRUE(findText("王者"));
    results->navigationController()->popViewControllerAnimated(false);
    settle();

    // A swipe to the second page, then a tap: the video page.
    ad->scrollView()->setContentOffset({ ad->frame().width(), 0 });
    ad->scrollViewDidEndDecelerating(*ad->scrollView());
    EXPECT_EQ(ad->des()->text(), "视频活动");
    ad->tapGestureAction();
    settle();
    auto player = visible<GameVideoPlayerViewController>();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->vid(), "42");
    player->navigationController()->popViewControllerAnimated(false);
    settle();

    // Any other link: its page behind the login gate.
    ad->scrollView()->setContentOffset({ ad->frame().width() * 2, 0 });
    ad->scrollViewDidEndDecelerating(*ad->scrollView());
    ad->tapGestureAction();
    settle();
    EXPECT_TRUE(visible<IntroduceViewController>());
    EXPECT_FALSE(visible<AdvDetailViewController>());
}

// A banner picture of 5000 x 5000 pixels (100 MB decoded whole) comes out just covering the
// banner's 640 x 200 pixels, although its page had no size yet when its load began.
TEST_F(GameHomeScreenTest, AHugeBannerPictureComesOutAtTheBannersSize)
{
    // A square picture in four coloured quarters. Pixel (10, 10) lies in the first quarter and
    // (630, 630) in the last, so the whole picture is scaled, not cropped.
    server().answer("/ad/huge.png", StandInAnswer::text(hugeQuarteredPng(), "image/png"));
    answer(kAds, adsAnswer({ { { "name", "大图" }, { "image", "/ad/huge.png" }, { "link", "http://x/?vid=42" } } }));
    auto home = showHome();
    ASSERT_TRUE(runUntil([&] { return home->ad() != nullptr; }));
    auto page = std::dynamic_pointer_cast<kit::ImageView>(home->ad()->scrollView()->tileAtIndex(0));
    ASSERT_TRUE(page);
    ASSERT_TRUE(runUntil([&] { return page->image() && page->image()->pixelAt(10, 10) == kQuarterColours[0]; }));
    // The banner is 640 x 200 pixels. A square that covers it must be 640 wide, so it comes out at
    // 640 x 640.
    EXPECT_EQ(page->image()->pixelWidth(), 640);
    EXPECT_EQ(page->image()->pixelHeight(), 640);
    EXPECT_EQ(page->image()->pixelAt(630, 630), kQuarterColours[3]);
}

TEST_F(GameHomeScreenTest, SignedInAnAdWithoutAKnownLinkOpensItsPage)
{
    // This ad has no link. Signed in, a tap opens the ad page, which then loads no address.
    answer(kAds, adsAnswer({ { { "name", "抽奖" }, { "image", "/ad/3.png" } } }));
    signIn("7");
    auto home = showHome();
    ASSERT_TRUE(runUntil([&] { return home->ad() != nullptr; }));
    home->ad()->tapGestureAction();
    settle();
    auto page = visible<AdvDetailViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->advItem()->name, "抽奖");
    EXPECT_TRUE(findText("抽奖"));
    EXPECT_TRUE(page->webView()->loadedURLs().empty()) << "an ad without an address loads nothing";
}

}
}

namespace zun::test {
namespace {

// Ten thousand ads, hot games and popular users: the banner and the strips make views (and
// picture loads) only for the items on screen and next to them, and every item can still
// be scrolled to and tapped.
TEST_F(GameHomeScreenTest, TenThousandAdsGamesAndUsersMakeViewsOnlyAroundTheScreen)
{
    constexpr int kMany = 10000;
    std::vector<nlohmann::json> ads;
    for (int n = 1; n <= kMany; ++n)
        ads.push_back({ { "name", "广告" + std::to_string(n) }, { "image", "/ad/" + std::to_string(n) + ".png" },
            { "link", "http://x/?vid=" + std::to_string(n) } });
    answer(kAds, adsAnswer(ads));
    answer(kHomeHotGames, gamesAnswer(kMany));
    answer(kRanking, usersAnswer(kMany));
    auto home = showHome(30);
    ASSERT_TRUE(runUntil([&] { return home->ad() != nullptr; }, 30));
    auto ad = home->ad();
    // Counts every request for a banner picture since the start, across all ten thousand ads.
    auto pictureLoads = [&] {
        return std::ranges::count_if(
            server().requests(), [](const StandInRequest& sent) { return sent.path.starts_with("/ad/"); });
    };

    // The banner: every ad is a page, but only the first and the next have a view and a load.
    double width = ad->frame().width();
    EXPECT_EQ(ad->pageControl()->numberOfPages(), kMany);
    EXPECT_EQ(ad->scrollView()->contentSize().width, width * kMany);
    // Only two pages have views, the current one and the next. Loads stay at two until the banner
    // moves.
    EXPECT_EQ(ad->scrollView()->subviews().size(), 2u);
    ASSERT_TRUE(runUntil([&] { return pictureLoads() == 2; }, 30));
    ad->scrollView()->setContentOffset({ width * (kMany - 1), 0 });
    ad->scrollViewDidEndDecelerating(*ad->scrollView());
    EXPECT_EQ(ad->des()->text(), "广告10000");
    EXPECT_EQ(ad->scrollView()->subviews().size(), 2u) << "the last page and the one before";
    // Jumping to the last page makes views for it and the one before. That adds two loads, for
    // four in total, and no more arrive afterwards.
    ASSERT_TRUE(runUntil([&] { return pictureLoads() == 4; }, 30));
    runFor(0.2);
    EXPECT_EQ(pictureLoads(), 4);
    ad->tapGestureAction();
    settle();
    auto player = visible<GameVideoPlayerViewController>();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->vid(), "10000");
    player->navigationController()->popViewControllerAnimated(false);
    settle();

    // The hot games: a screen of tiles; the last game is reached by scrolling and tapped.
    auto games = home->strip(GameViewController::kHotGames);
    // The strip is as wide as every tile: 75 * 10000 + 18 = 750018 points.
    EXPECT_EQ(games->contentSize().width, 75.0 * kMany + 18);
    EXPECT_LE(tilesOf(*home, GameViewController::kHotGames).size(), 7u);
    games->setContentOffset(games->maximumContentOffset());
    auto shown = tilesOf(*home, GameViewController::kHotGames);
    EXPECT_LE(shown.size(), 7u);
    auto last = std::ranges::find_if(shown, [](const auto& tile) { return tile->gameName()->text() == "游戏10000"; });
    ASSERT_NE(last, shown.end());
    // The last tile sits at x = 18 + 75 * 9999 = 749943, the same place it would have if every
    // tile were made.
    EXPECT_EQ((*last)->frame().x(), 18 + 75.0 * (kMany - 1));
    // The table goes back to its top before the tap, which is then made at the strip's end
    // position.
    home->baseTableView()->setContentOffset({ 0, 0 });
    layout();
    tap(**last);
    // The first hot-video request, waited for up to 30 seconds, names game 10000.
    EXPECT_EQ(waitForRequest(kHotVideos, 1, 30).queryValue("gid"), "10000");
    // The chosen game's mark goes with its game as tiles are used again.
    EXPECT_EQ(home->selectedView()->superview(), *last);
    // At the strip's start no tile may carry the mark. Back at the end, the tile at index 9999 has
    // it again.
    games->setContentOffset({ 0, 0 });
    for (const auto& tile : tilesOf(*home, GameViewController::kHotGames))
        EXPECT_NE(home->selectedView()->superview(), tile) << "the mark stays with game 10000";
    games->setContentOffset(games->maximumContentOffset());
    auto again = home->strip(GameViewController::kHotGames)->tileAtIndex(kMany - 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(home->selectedView()->superview(), again);

    // The popular users, likewise.
    home->segment()->setSelectedSegmentIndex(GameViewController::kHotUsers);
    auto users = home->strip(GameViewController::kHotUsers);
    EXPECT_LE(users->subviews().size(), 7u);
    users->setContentOffset(users->maximumContentOffset());
    EXPECT_LE(users->subviews().size(), 7u);
    auto lastUser = std::dynamic_pointer_cast<ZunHotUserView>(users->tileAtIndex(kMany - 1));
    ASSERT_TRUE(lastUser);
    // User index 9999 has uid 100 + 10000 = "10100".
    EXPECT_EQ(lastUser->headView()->uid(), std::to_string(100 + kMany));
}

}
}
