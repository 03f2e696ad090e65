// The discover menu and the players nearby: the menu's one fix reaches the nearby list's
// request, a missing fix makes the list look for its own, location services switched off
// ask to open the settings, and the login gate of the menu's rows.

#include "Controller/Discover/ActivityViewController.h"
#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Discover/GamePlayerCell.h"
#include "Controller/Discover/HotUserViewController.h"
#include "Controller/Discover/NearbyUserViewController.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Game/TopGameViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "DiscoverTestSupport.h"
#include "Model/User/NearbyUserObject.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

#include <algorithm>

namespace zun::test {
namespace {

// The route is registered with answer(), waited for with waitForRequest(), and also matched in the
// captured log text further down.
constexpr const char* kNearby = "/User/getNearPersonAPI";

class DiscoverScreenTest : public DiscoverFixture {
protected:
    // Compares the whole label text exactly against every label that toastTexts() collects, so a
    // partial match does not count.
    bool toastShown(const std::string& text) const
    {
        auto toasts = toastTexts();
        return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
    }
    // True only when the screen has a refresh footer and that footer is the table's current
    // footer; the tests read it as "another page may follow".
    static bool footerShown(const BaseViewController& screen)
    {
        auto footer = screen.refreshFootView();
        return footer && screen.baseTableView()->tableFooterView() == footer;
    }
    // Yields 0 while the list or its body is still missing, so runUntil can poll it before any
    // answer has been parsed.
    static std::size_t count(const NearbyUserViewController& screen)
    {
        auto list = screen.nearUserObj();
        return list && list->body ? list->body->size() : 0;
    }
};

TEST_F(DiscoverScreenTest, TheMenusFixReachesTheNearbyRequestWithSixDecimals)
{
    // The fix is set before the menu is shown, so the first locate already answers with it.
    position->fix = kit::Coordinate { 31.25, 121.5 };
    answer(kNearby, playersAnswer(20));
    auto menu = show(DiscoverViewController::create());
    for (const char* title : { "发现", "热门游戏榜", "添加好友", "红人榜", "附近的玩家", "活动" })
        EXPECT_TRUE(findText(title)) << title;
    // The fix reaches the menu asynchronously; latitude reads 0 until then, which is what the wait
    // watches for.
    ASSERT_TRUE(runUntil([&] { return menu->latitude() != 0; }));
    // The menu keeps the coordinate as float; 31.25 and 121.5 are exact in float, so strict
    // equality holds.
    EXPECT_EQ(menu->latitude(), 31.25f);
    EXPECT_EQ(menu->longitude(), 121.5f);
    EXPECT_FALSE(menu->locationManager()->isUpdating()) << "only the first fix counts";
    EXPECT_EQ(menu->locationManager()->distanceFilter(), 1000);
    renderPNG();

    // Signed out: the list opens without login and the request carries no user. The log
    // names the request, but never the position.
    testing::internal::CaptureStderr();
    tap("附近的玩家");
    settle();
    auto nearby = visible<NearbyUserViewController>();
    auto sent = waitForRequest(kNearby);
    auto logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(nearby);
    EXPECT_NE(logged.find("urlString = "), std::string::npos);
    // The logged URL carries empty xpoint and ypoint, while the request actually sent carries the
    // coordinates checked below.
    EXPECT_NE(logged.find("/User/getNearPersonAPI&xpoint=&ypoint=&page=1&limit=20"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("31.25"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("121.5"), std::string::npos) << logged;
    // The coordinates go out with six decimals: 31.25 becomes "31.250000".
    EXPECT_EQ(sent.queryValue("xpoint"), "31.250000");
    EXPECT_EQ(sent.queryValue("ypoint"), "121.500000");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(sent.queryValue("limit"), "20");
    EXPECT_FALSE(sent.queryValue("uid"));
    // A null locationManager shows that the list reused the menu's fix instead of starting its own
    // updates.
    EXPECT_FALSE(nearby->locationManager()) << "with the menu's fix the list takes none of its own";
    // playersAnswer(20) fills exactly one page of limit 20, so the footer stays for a further
    // page.
    ASSERT_TRUE(runUntil([&] { return count(*nearby) == 20; }));
    EXPECT_TRUE(footerShown(*nearby));
    layout();
    EXPECT_TRUE(findText("玩家1"));
    // playersAnswer puts player n at 120*n+30 metres; the shown labels round up to the next
    // hundred, so 150 becomes 200 and 270 becomes 300.
    EXPECT_TRUE(findText("200米以内")) << "150 m away";
    EXPECT_TRUE(findText("300米以内")) << "270 m away";
    EXPECT_TRUE(findText("粉丝:1"));

    // The next page appends; 19 players end the list.
    answer(kNearby, playersAnswer(19, 21));
    nearby->loadmoreData();
    EXPECT_EQ(waitForRequest(kNearby, 2).queryValue("page"), "2");
    ASSERT_TRUE(runUntil([&] { return count(*nearby) == 39; }));
    EXPECT_FALSE(footerShown(*nearby));
}

TEST_F(DiscoverScreenTest, WithoutAFixTheNearbyListLooksForItsOwnAndKeepsWaiting)
{
    auto menu = show(DiscoverViewController::create());
    // position->fix is empty here, so locate fails and the menu reports the failure as a toast.
    ASSERT_TRUE(runUntil([&] { return toastShown("无法获取您的位置信息"); }));
    EXPECT_EQ(menu->latitude(), 0);
    EXPECT_FALSE(menu->locationManager()->isUpdating()) << "the menu stops at the first failure";

    // Signing in before the tap is what puts uid "7" into the later request.
    signIn("7");
    answer(kNearby, playersAnswer(3, 1, { "A", "B" }));
    tap("附近的玩家");
    settle();
    auto nearby = visible<NearbyUserViewController>();
    ASSERT_TRUE(nearby && nearby->locationManager());
    // The menu's answer and the list's own: the list has heard its failure, so its retry is
    // due kRetrySeconds from now.
    ASSERT_TRUE(runUntil([&] { return position->heard >= 2; }));
    EXPECT_TRUE(nearby->locationManager()->isUpdating()) << "a failure does not stop the list's updates";
    EXPECT_TRUE(server().requestsTo(apiRoute(kNearby)).empty());

    // A later fix loads the list, signed in with the user's id.
    position->fix = kit::Coordinate { -33.875, 151.25 };
    // Advancing by the retry interval makes the list ask again, and this time locate returns the
    // new fix.
    advance(kit::LocationManager::kRetrySeconds);
    auto sent = waitForRequest(kNearby);
    // A negative latitude keeps its sign in the six-decimal form.
    EXPECT_EQ(sent.queryValue("xpoint"), "-33.875000");
    EXPECT_EQ(sent.queryValue("ypoint"), "151.250000");
    EXPECT_EQ(sent.queryValue("uid"), "7");
    EXPECT_FALSE(nearby->locationManager()->isUpdating());
    ASSERT_TRUE(runUntil([&] { return count(*nearby) == 3; }));
    // Three players fall short of a full page of 20, so no footer is shown.
    EXPECT_FALSE(footerShown(*nearby));
    layout();
    // The games are joined with "、" inside brackets after the label text.
    EXPECT_TRUE(findText("在玩[A、B]"));
    auto cells = findAll<GamePlayerCell>();
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front()->frame().height(), 90);
    renderPNG();
}

TEST_F(DiscoverScreenTest, ARowWithoutGamesIsShorterAndHidesTheGamesLine)
{
    NearbyUserItem withGames;
    withGames.games = std::vector<std::string> { "A", "B" };
    NearbyUserItem without;
    NearbyUserItem emptyGames;
    emptyGames.games = std::vector<std::string> {};
    // The height is 90 only when games holds at least one name; a missing list and an empty list
    // both give 70.
    EXPECT_EQ(GamePlayerCell::getCellHeightWithItem(withGames), 90);
    EXPECT_EQ(GamePlayerCell::getCellHeightWithItem(without), 70);
    EXPECT_EQ(GamePlayerCell::getCellHeightWithItem(emptyGames), 70);
    auto cell = GamePlayerCell::create();
    cell->updateCellInfoWithItem(withGames);
    EXPECT_EQ(cell->games()->text(), "在玩[A、B]");
    EXPECT_FALSE(cell->games()->isHidden());
    cell->updateCellInfoWithItem(without);
    // The same cell is reused for a new item, so the update must hide the games label again when
    // the new player has none.
    EXPECT_TRUE(cell->games()->isHidden()) << "a reused row drops the previous player's games";
}

TEST_F(DiscoverScreenTest, LocationServicesOffAskToOpenTheSettings)
{
    // With services off, the menu alerts before it ever calls locate, so asked stays 0.
    position->enabled = false;
    show(DiscoverViewController::create());
    auto alerts = kit::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "请打开您的定位功能");
    EXPECT_EQ(alerts.front()->message(), "");
    EXPECT_EQ(alerts.front()->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(alerts.front()->buttonTitleAtIndex(1), "确定");
    // Button 1 is "确定"; it opens the location-services settings URL checked next.
    alerts.front()->clickButtonAtIndex(1);
    const auto& opened = kit::Application::sharedApplication().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), "prefs:root=LOCATION_SERVICES");
    EXPECT_EQ(position->asked, 0);

    // The nearby list's "取消" leaves the list.
    tap("附近的玩家");
    settle();
    ASSERT_TRUE(visible<NearbyUserViewController>());
    alerts = kit::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    alerts.front()->clickButtonAtIndex(0);
    settle();
    EXPECT_TRUE(visible<DiscoverViewController>());
}

TEST_F(DiscoverScreenTest, FriendFindingAndTheHotUsersAskSignedOutUsersToLogIn)
{
    // A fix is set so that location does not put up a toast or alert while the rows are tapped.
    position->fix = kit::Coordinate { 1, 2 };
    show(DiscoverViewController::create());
    for (const char* row : { "添加好友", "红人榜" }) {
        tap(row);
        settle();
        EXPECT_TRUE(visible<IntroduceViewController>()) << row;
        // The login screen is dismissed without animation; if nothing is visible, this step is
        // skipped.
        if (auto login = visibleScreen())
            login->dismissViewControllerAnimated(false, {});
        settle();
        EXPECT_TRUE(visible<DiscoverViewController>()) << row << ": nothing is pushed after the login";
    }
    tap("热门游戏榜");
    settle();
    EXPECT_TRUE(visible<TopGameViewController>());
    // The pop is unanimated, so the menu is on top again before the next tap.
    visibleScreen()->navigationController()->popViewControllerAnimated(false);
    tap("活动");
    settle();
    EXPECT_TRUE(visible<ActivityViewController>());
    visibleScreen()->navigationController()->popViewControllerAnimated(false);

    // Once signed in, both gated rows push their own screens directly.
    signIn("7");
    tap("添加好友");
    settle();
    EXPECT_TRUE(visible<SeekFriendsViewController>());
    visibleScreen()->navigationController()->popViewControllerAnimated(false);
    tap("红人榜");
    settle();
    EXPECT_TRUE(visible<HotUserViewController>());
}

}
}
