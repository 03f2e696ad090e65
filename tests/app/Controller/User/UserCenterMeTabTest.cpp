// The "我" tab as a person uses it: the menu and which rows ask for a login, the profile
// fetched when a signed-in user has none, the age and star line, the new fans that join
// the fans count when the fans list opens, and the new fans forgotten at a sign-out.

#include "Common/Zun_Application.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Settings/SettingsViewController.h"
#include "Controller/User/MyFollowsOrFansViewController.h"
#include "Controller/User/PersonalInfoViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/HistoryViewController.h"
#include "Controller/Video/MyCollectsViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Controller/Video/MyUploadsViewController.h"
#include "MeScreenFixture.h"
#include "Model/User/UserBody.h"
#include "View/Cell/Follows_FansCell.h"
#include "View/Cell/UserInfoCell.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/AttributedString.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

#include <functional>
#include <string>

namespace zun::test {
namespace {

// Every test registers a listener for "removeNewFansTag" and counts its posts in badgeRemovals, so
// a test can check how many times the new-fans badge was cleared. The fixture is built afresh for
// each test, so the count starts at 0 each time.
class UserCenterMeTabTest : public MeScreenFixture {
protected:
    void SetUp() override
    {
        MeScreenFixture::SetUp();
        kit::NotificationCenter::defaultCenter().addObserver(
            this, "removeNewFansTag", [this](auto const&) { ++badgeRemovals; });
    }
    void TearDown() override
    {
        // The listener is removed before the base teardown, so the lambda that captures this
        // cannot run after the fixture is gone.
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        MeScreenFixture::TearDown();
    }
    // The cell is looked up again on each call, so checks made after a return to the centre use
    // the cell on screen at that moment.
    std::shared_ptr<Follows_FansCell> countsRow() const { return find<Follows_FansCell>(); }

    int badgeRemovals = 0;
};

TEST_F(UserCenterMeTabTest, EveryMenuRowOpensItsScreenAndOnlyHistoryRecordingsAndSettingsSkipTheLogin)
{
    // Each case gives the row's text to tap and its index path, so the row can be scrolled into
    // view first. It also gives whether a signed-out tap should bring up the login, and a check on
    // the type of the screen that gets pushed.
    struct MenuCase {
        const char* text;
        kit::IndexPath row;
        bool gated;
        std::function<bool(const std::shared_ptr<kit::ViewController>&)> isExpected;
    };
    // The null pointer passed in carries only its type T. For example,
    // is(static_cast<HistoryViewController*>(nullptr)) gives a check that passes for a
    // HistoryViewController or any subclass of it, and fails for any other screen.
    auto is = [](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](const std::shared_ptr<kit::ViewController>& screen) {
            return std::dynamic_pointer_cast<T>(screen) != nullptr;
        };
    };
    // "我的录制" and "我的上传" share section 4 as rows 0 and 1. The profile row at {0,0} is tapped by its
    // signed-out label.
    const MenuCase cases[] = {
        { "查找好友", { 1, 0 }, true, is(static_cast<SeekFriendsViewController*>(nullptr)) },
        { "播放历史", { 2, 0 }, false, is(static_cast<HistoryViewController*>(nullptr)) },
        { "我的动态", { 3, 0 }, true, is(static_cast<DynamicViewController*>(nullptr)) },
        { "我的录制", { 4, 0 }, false, is(static_cast<MyRecordsViewController*>(nullptr)) },
        { "我的上传", { 4, 1 }, true, is(static_cast<MyUploadsViewController*>(nullptr)) },
        { "我的游戏", { 5, 0 }, true, is(static_cast<MyGamesViewController*>(nullptr)) },
        { "我的收藏", { 6, 0 }, true, is(static_cast<MyCollectsViewController*>(nullptr)) },
        { "设置", { 7, 0 }, false, is(static_cast<SettingsViewController*>(nullptr)) },
        { "未登录", { 0, 0 }, true, is(static_cast<PersonalInfoViewController*>(nullptr)) },
    };
    // Each of the nine cases runs once signed out and once signed in, on a new centre each time.
    for (bool signedIn : { false, true }) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (signedIn ? " signed in" : " signed out"));
            auto& app = Zun_Application::sharedApplication();
            // When signed out, the profile is cleared as well as the login flag, so no earlier
            // profile fills the rows.
            app.setUserbody(signedIn ? profile() : nullptr);
            if (signedIn)
                signIn("7");
            else
                app.setIsLogin(false);
            auto centre = show(UserCenterViewController::create());
            // The last rows lie below the fold until the table is scrolled.
            centre->baseTableView()->scrollToRowAtIndexPath(c.row, kit::TableViewScrollPosition::None, false);
            window()->layoutIfNeeded();
            // Once signed in, the profile row shows the profile's nickname instead of "未登录", so
            // the test taps that name.
            tap(signedIn && std::string(c.text) == "未登录" ? "我自己" : c.text);
            settle();
            // A gated row tapped while signed out must bring up the login screen. The checks on
            // the pushed screen do not apply in that case, so the rest of the loop is skipped.
            if (!signedIn && c.gated) {
                EXPECT_TRUE(visible<IntroduceViewController>()) << "the login screen instead";
                continue;
            }
            auto shown = visibleScreen();
            EXPECT_TRUE(c.isExpected(shown));
            EXPECT_TRUE(shown->hidesBottomBarWhenPushed());
            // Two controllers on the stack means the centre plus exactly the one screen the row
            // pushed.
            EXPECT_EQ(centre->navigationController()->viewControllers().size(), 2u);
        }
    }
}

TEST_F(UserCenterMeTabTest, ASignedInUserWithoutAProfileGetsItFetchedAndShown)
{
    // The answer is registered before the centre is shown, so the fetch that the centre sends when
    // it appears finds it. Its star is empty, so the second line must show the age alone.
    answer("/User/getUserInfoByParamAPI",
        R"({"code":1,"body":{"uid":"7","nickname":"小明","age":"20","star":"","follows_count":"3","fans_count":"9"}})");
    signIn("7");
    // The profile is cleared after signIn, which leaves a signed-in user with no profile: the case
    // that triggers the fetch.
    Zun_Application::sharedApplication().setUserbody(nullptr);
    show(UserCenterViewController::create());
    auto sent = waitForRequest("/User/getUserInfoByParamAPI");
    // The fetch names the signed-in uid in its "value" parameter.
    EXPECT_EQ(sent.queryValue("value"), "7");
    ASSERT_TRUE(waitForShown("小明"));
    EXPECT_TRUE(shows("20")) << "the age alone, without a slash";
    EXPECT_TRUE(shows("关注(3)"));
    EXPECT_TRUE(shows("粉丝(9)"));
    // The fetched profile is stored on the application as well as shown on screen.
    ASSERT_TRUE(Zun_Application::sharedApplication().userbody());
    EXPECT_EQ(Zun_Application::sharedApplication().userbody()->nickname, "小明");
}

TEST_F(UserCenterMeTabTest, TheSecondLineJoinsAgeAndStarSignWhenBothAreThere)
{
    struct Line {
        std::string age, star, shown;
    };
    // Traced through othersText: "20" and "水瓶座" are joined with "/". When only one is present,
    // that one is shown without a slash. When both are empty, the line is empty.
    const Line lines[] = {
        { "20", "水瓶座", "20/水瓶座" },
        { "20", "", "20" },
        { "", "水瓶座", "水瓶座" },
        { "", "", "" },
    };
    for (auto const& line : lines) {
        EXPECT_EQ(UserInfoCell::othersText(line.age, line.star), line.shown) << line.age << "|" << line.star;
    }
    signIn("7");
    Zun_Application::sharedApplication().setUserbody(profile());
    show(UserCenterViewController::create());
    // This text shows only if the fixture's profile holds age 20 and star 水瓶座.
    EXPECT_TRUE(findText("20/水瓶座"));
    renderPNG();
}

TEST_F(UserCenterMeTabTest, NewFansShowInTheAccentColourAndJoinTheCountWhenTheFansListOpens)
{
    signIn("7");
    Zun_Application::sharedApplication().setUserbody(profile());
    auto centre = UserCenterViewController::create();
    // The new-fans count is set before show, so the first layout already draws the styled fans
    // title.
    centre->setNewFansNum(3);
    show(centre);

    auto row = countsRow();
    ASSERT_TRUE(row);
    auto styled = row->fans()->currentAttributedTitle();
    ASSERT_TRUE(styled);
    // The fixture profile's 12 fans plus 3 new fans give "粉丝(12)+3". Colour positions count UTF-16
    // units: "粉丝(12)" is 6 units long, so the plus sign is at 6 and the number at 7.
    EXPECT_EQ(styled->string(), "粉丝(12)+3");
    const auto accent = kit::Color::rgb255(154, 26, 17);
    EXPECT_EQ(styled->colorAt(kit::AttributedString::utf16Length("粉丝(12)")), accent) << "the plus sign";
    EXPECT_EQ(styled->colorAt(kit::AttributedString::utf16Length("粉丝(12)+")), accent) << "the number";
    EXPECT_NE(styled->colorAt(0), accent);

    // Opening the fans list folds the new fans into the stored count: 12 + 3 = 15. It also zeroes
    // newFansNum and posts exactly one badge removal.
    tap(*row->fans());
    settle();
    auto list = visible<MyFollowsOrFansViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->type(), 2);
    EXPECT_EQ(list->uid(), "7");
    EXPECT_TRUE(findText("我的粉丝"));
    EXPECT_EQ(badgeRemovals, 1);
    EXPECT_EQ(centre->newFansNum(), 0u);
    EXPECT_EQ(Zun_Application::sharedApplication().userbody()->fans_count, 15u);

    tap(*list->returnBtn());
    settle();
    // Back on the centre, the fans button shows the plain count and no longer has an attributed
    // title.
    EXPECT_TRUE(findText("粉丝(15)"));
    EXPECT_FALSE(countsRow()->fans()->currentAttributedTitle());

    // The follows list opens with type 1 rather than 2 and does not change the badge count.
    tap(*countsRow()->follow());
    settle();
    list = visible<MyFollowsOrFansViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->type(), 1);
    EXPECT_TRUE(findText("我的关注"));
    EXPECT_EQ(badgeRemovals, 1) << "the follows list leaves the badge alone";
}

TEST_F(UserCenterMeTabTest, SigningOutForgetsTheNewFansSoTheNextAccountStartsWithout)
{
    signIn("7");
    Zun_Application::sharedApplication().setUserbody(profile());
    auto centre = show(UserCenterViewController::create());
    centre->setNewFansNum(2);

    // forgetSignedInUser zeroes the centre's new fans and posts one badge removal, even though the
    // centre stays on screen.
    Zun_Application::sharedApplication().forgetSignedInUser();
    EXPECT_EQ(centre->newFansNum(), 0u);
    EXPECT_EQ(badgeRemovals, 1);

    signIn("8");
    Zun_Application::sharedApplication().setUserbody(profile());
    // viewWillAppear is called directly, so the rows are rebuilt for account 8 without showing the
    // centre again. The 2 new fans from account 7 must not come back.
    centre->viewWillAppear(false);
    EXPECT_TRUE(findText("粉丝(12)"));
    EXPECT_FALSE(findText("粉丝(12)+2"));
}

}
}
