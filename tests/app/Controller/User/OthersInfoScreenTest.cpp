// Another user's page as a person uses it: the profile with its header and photo strip,
// following and unfollowing written into the list entry it came from, the segments each
// keeping their own paging, comments that ask for a sign-in, the chat entry, and the photo
// browser that loads the same address however often it is opened.

#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "Controller/Dynamic/DynamicCommentHost.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/User/MyFollowsOrFansViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotUserItem.h"
#include "Model/User/AddressFriendsItem.h"
#include "Model/User/FriendsItem.h"
#include "Model/User/UserBody.h"
#include "Model/User/UserInfoObject.h"
#include "View/Cell/DynamicCell.h"
#include "View/CustomView/BigPhotoView.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TileScrollView.h"
#include "support/ScreenFixture.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace zun::test {
namespace {

// Builds the profile answer for user 5 with the given rela. The photos argument is spliced in as
// raw JSON text that ends in a comma. Passing "" drops the photos key entirely, while the default
// gives an empty array, and the header test tells these two cases apart.
std::string profileJson(int rela, const std::string& photos = R"("photos":[],)")
{
    // These counts are what the page later shows: follows 4 as "关注4", fans 12 as "粉丝 12", and
    // dync_count 3 in the segment title "动态(3)".
    return R"({"code":1,"message":"","body":{"uid":"5","nickname":"小明","zuno_no":"1001","sex":"1",)"
           R"("signature":"签名","address":"北京","job":"程序员","company":"祖诺","create_time":"0",)"
           R"("like":"游戏","remark":"说明","age":"20","star":"白羊座","userface":"/face.png",)"
           R"("follows_count":4,"fans_count":12,"video_count":2,"game_count":1,"dync_count":3,)"
        + photos + R"("distance":50,"rela":)" + std::to_string(rela) + "}}";
}

// Returns a photos member with count entries, ids 0 to count-1 and img_url set to path + i +
// ".png". For example, photosJson(2) gives "/p/0.png" and "/p/1.png", and the picture-load counts
// below look for these paths.
std::string photosJson(int count, const std::string& path = "/p/")
{
    std::string list;
    // The separator is empty only when i is 0, so the array never starts with a comma.
    for (int i = 0; i < count; ++i)
        list += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + R"(","img_url":")" + path
            + std::to_string(i) + R"(.png"})";
    return R"("photos":[)" + list + "],";
}

// Builds a list answer of count items numbered from first, shaped by kind. "dynamic" gives
// dynamics by user 5 with a null comment, "video" gives vid and title, and any other kind gives
// games titled "游戏n". For example, listJson("game", 1, 2) yields 游戏1 and 游戏2.
std::string listJson(const std::string& kind, int first, int count)
{
    std::string body;
    for (int i = 0; i < count; ++i) {
        // Numbering starts at first, so a second page listJson("dynamic", 21, 7) continues at 21
        // and its titles never repeat those of page one.
        const auto n = std::to_string(first + i);
        if (kind == "dynamic")
            body += std::string(i ? "," : "") + R"({"id":")" + n + R"(","uid":"5","d_type":"2","content":"说)" + n
                + R"(","title":"视频)" + n + R"(","nickname":"小明","create_time":"0","comment":null})";
        else if (kind == "video")
            body += std::string(i ? "," : "") + R"({"vid":")" + n + R"(","title":"录像)" + n + R"("})";
        else
            body += std::string(i ? "," : "") + R"({"gid":")" + n + R"(","title":"游戏)" + n + R"("})";
    }
    return R"({"code":1,"message":"","body":[)" + body + "]}";
}

// Keeps the three list entries the page is opened from as fields, so a test can check that a
// follow change is written back into each of them.
class OthersInfoScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Resets the shared keyboard so a first responder left over from an earlier test cannot
        // affect the comment field checks.
        kit::Keyboard::shared().reset();
    }
    // Opens the page over a root screen, as a list or a head does.
    std::shared_ptr<OthersInfoViewController> open(int rela, const std::string& photos = R"("photos":[],)")
    {
        // The profile answer must be registered before the push, because the page asks for it as
        // it appears.
        answer("/User/getUserInfoByParamAPI", profileJson(rela, photos));
        m_root = show(BaseViewController::create());
        auto page = OthersInfoViewController::create();
        page->setUid("5");
        page->setNickname("小明");
        // All three entries are handed over, so each one's follow field can be checked after a
        // follow or unfollow.
        page->setFriendsItem(friends);
        page->setHotuserItem(hotUser);
        page->setAddressItem(address);
        page->setHidesBottomBarWhenPushed(true);
        m_root->navigationController()->pushViewController(page, true);
        settle();
        // The page is returned only after userInfoObj is set, meaning the profile was parsed.
        // Callers can then read the table, header and strip at once.
        EXPECT_TRUE(runUntil([&] { return page->userInfoObj() != nullptr; }));
        return page;
    }
    // Lays the window out before searching, because the table makes its rows only in a layout
    // pass.
    bool shows(std::string_view text)
    {
        window()->layoutIfNeeded();
        return findText(text) != nullptr;
    }
    static int rows(const std::shared_ptr<OthersInfoViewController>& page)
    {
        return page->baseTableView()->numberOfRowsInSection(0);
    }
    // The footer counts only when it is the page's own refresh footer view. It shows after a full
    // page of 20 rows and is absent after a short page such as 7.
    static bool hasFooter(const std::shared_ptr<OthersInfoViewController>& page)
    {
        auto footer = page->baseTableView()->tableFooterView();
        return footer && footer == page->refreshFootView();
    }
    // Looks only at direct Button subviews of the bottom bar, matched by current title. This lets
    // the tests see "关注" disappear once the user is followed while "对话" stays.
    static bool bottomShows(const std::shared_ptr<OthersInfoViewController>& page, const std::string& title)
    {
        for (const auto& view : page->bottom()->subviews()) {
            auto button = std::dynamic_pointer_cast<kit::Button>(view);
            if (button && button->currentTitle() == title)
                return true;
        }
        return false;
    }

    std::shared_ptr<BaseViewController> m_root;
    std::shared_ptr<FriendsItem> friends = std::make_shared<FriendsItem>();
    std::shared_ptr<HotUserItem> hotUser = std::make_shared<HotUserItem>();
    std::shared_ptr<AddressFriendsItem> address = std::make_shared<AddressFriendsItem>();
};

TEST_F(OthersInfoScreenTest, ShowsTheProfileHeaderAndDetailsOfTheUser)
{
    signIn("7");
    auto page = open(2, photosJson(7));
    // The first profile request names the shown user 5 as value and the signed-in user 7 as
    // other_value.
    auto sent = server().requestsTo(apiRoute("/User/getUserInfoByParamAPI")).at(0);
    EXPECT_EQ(sent.queryValue("value"), "5");
    EXPECT_EQ(sent.queryValue("other_value"), "7");
    EXPECT_EQ(page->othersInfoType(), OthersInfoViewController::kProfile);
    // Nine detail rows match the values list in order, and row 9, past them, gives an empty
    // string.
    EXPECT_EQ(rows(page), 9);
    for (const char* text : { "小明", "20/白羊座", "关注4", "粉丝 12", "Zun号", "1001", "性别", "男" })
        EXPECT_TRUE(shows(text)) << text;
    // The creation time is formatted by the same helper the page uses, so the expected text
    // follows that helper's format rather than a fixed date.
    const std::vector<std::string> values = { "1001", "男", "签名", "北京", "程序员", "祖诺",
        CustomTools::showYearMonthDayWithTimeStamp("0"), "游戏", "说明" };
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(page->getCellInfoWithIndexRow(row), values[static_cast<std::size_t>(row)]) << row;
    EXPECT_EQ(page->getCellInfoWithIndexRow(9), "");
    EXPECT_EQ(page->segmentControl()->items().at(1), "动态(3)");

    // Seven photos on a 320-point screen: five in view, two one strip width further. Tiles
    // are made for the five in view and the next one; each sits where its photo belongs.
    ASSERT_TRUE(page->photoScrollView());
    auto strip = page->photoScrollView();
    std::vector<double> xs;
    for (std::size_t i = 0; i < 7; ++i)
        xs.push_back(strip->rectForTileAtIndex(i).minX());
    // Each tile's x is 9 + 64·i. Photo 5 at 9 + 320 = 329 lies just past the 320-point screen, and
    // photo 6 sits at 393.
    EXPECT_EQ(xs, (std::vector<double> { 9, 73, 137, 201, 265, 329, 393 }));
    EXPECT_EQ(strip->rectForTileAtIndex(6), kit::Rect(393, 5, 55, 55));
    // Tiles exist for indexes 0 to 5, which are the five in view plus the next one. Photo 6 has no
    // tile yet.
    EXPECT_EQ(strip->indexesOfMadeTiles(), (std::vector<std::size_t> { 0, 1, 2, 3, 4, 5 }));
    for (std::size_t i : strip->indexesOfMadeTiles())
        EXPECT_EQ(strip->tileAtIndex(i)->frame(), strip->rectForTileAtIndex(i)) << i;
    // The content width is 9 + 64·7 = 457: the left margin plus one 64-point step per photo.
    EXPECT_EQ(page->photoScrollView()->contentSize().width, 457);
    // 203 is the header height with the strip. The next test shows 138 without it, a difference of
    // 65.
    EXPECT_EQ(page->tableHead()->frame().height(), 203);
    settle(1);
    renderPNG();
}

// Whether the strip exists depends on the photos key being present, not on the array having
// entries. An empty array still gets the strip and the 203-point header.
TEST_F(OthersInfoScreenTest, TheHeaderHasTheStripOnlyWhenTheProfileListsPhotos)
{
    struct Case {
        const char* name;
        std::string photos;
        double height;
        bool strip;
    };
    const Case cases[] = {
        { "no photos array", "", 138, false },
        { "an empty array", R"("photos":[],)", 203, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new page over a new root, reusing the same list entries.
        auto page = open(0, c.photos);
        EXPECT_EQ(page->tableHead()->frame().height(), c.height);
        EXPECT_EQ(page->photoScrollView() != nullptr, c.strip);
    }
}

TEST_F(OthersInfoScreenTest, FollowAndUnfollowChangeTheBarAndTheListEntryButNeverTakeTheCountBelowZero)
{
    struct Case {
        int rela;
        bool followed;
    };
    // rela 1 and 3 count as followed, 0 and 2 do not. A followed page shows the navigation bar's
    // add button instead of the bottom "关注" button, while "对话" is present in every case.
    for (const Case c : { Case { 1, true }, Case { 3, true }, Case { 2, false }, Case { 0, false } }) {
        SCOPED_TRACE(c.rela);
        auto page = open(c.rela);
        EXPECT_EQ(page->followed(), c.followed);
        EXPECT_EQ(bottomShows(page, "关注"), !c.followed);
        EXPECT_TRUE(bottomShows(page, "对话"));
        EXPECT_EQ(page->navigationBar()->addButton() != nullptr, c.followed);
    }

    signIn("7");
    auto own = std::make_shared<UserBody>();
    // A fresh own profile, whose follows_count the test expects at 1 after one follow and back at
    // 0 after the unfollow.
    Zun_Application::sharedApplication().setUserbody(own);
    answer("/User/followAndUnfollowAPI", R"({"code":1})");
    auto page = open(0);
    page->followAction();
    // The follow sends fid 5 and type 1; the unfollow below sends type 0.
    auto follow = waitForRequest("/User/followAndUnfollowAPI");
    EXPECT_EQ(follow.queryValue("fid"), "5");
    EXPECT_EQ(follow.queryValue("type"), "1");
    ASSERT_TRUE(runUntil([&] { return page->followed(); }));
    // An accepted follow writes 1 into each entry's own field: rela for the friend and address
    // entries, and is_follow for the hot user.
    EXPECT_EQ(friends->rela, 1u);
    EXPECT_EQ(hotUser->is_follow, 1u);
    EXPECT_EQ(address->rela, 1);
    EXPECT_EQ(own->follows_count, 1u);
    EXPECT_FALSE(bottomShows(page, "关注"));
    ASSERT_TRUE(page->navigationBar()->addButton());

    // Unfollowing from the navigation bar goes through a confirmation sheet titled "取消关注?", and
    // button 0 confirms it.
    tap(*page->navigationBar()->addButton());
    auto sheets = kit::ActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->title(), "取消关注?");
    sheets[0]->clickButtonAtIndex(0);
    auto unfollow = waitForRequest("/User/followAndUnfollowAPI", 2);
    EXPECT_EQ(unfollow.queryValue("type"), "0");
    ASSERT_TRUE(runUntil([&] { return !page->followed(); }));
    EXPECT_EQ(friends->rela, 0u);
    EXPECT_EQ(hotUser->is_follow, 0u);
    EXPECT_EQ(address->rela, 0);
    EXPECT_EQ(own->follows_count, 0u);
    EXPECT_TRUE(bottomShows(page, "关注"));
    EXPECT_FALSE(page->navigationBar()->addButton());
    settle();

    // An unfollow at a count of 0 leaves it at 0; a refused follow changes nothing.
    page->cancelfollow();
    waitForRequest("/User/followAndUnfollowAPI", 3);
    // Nothing visible changes here, so the loop runs for a fixed time to let the answer arrive.
    runFor(0.3);
    EXPECT_EQ(own->follows_count, 0u);
    // A code 0 answer is a refusal, so neither the followed flag nor the list entry changes.
    answer("/User/followAndUnfollowAPI", R"({"code":0})");
    page->followAction();
    waitForRequest("/User/followAndUnfollowAPI", 4);
    runFor(0.3);
    EXPECT_FALSE(page->followed());
    EXPECT_EQ(friends->rela, 0u);
}

TEST_F(OthersInfoScreenTest, AFollowOrUnfollowAnsweredBeforeTheProfileIsWrittenIntoTheListEntry)
{
    signIn("7");
    Zun_Application::sharedApplication().setUserbody(std::make_shared<UserBody>());
    answer("/User/followAndUnfollowAPI", R"({"code":1})");
    // The profile answer is held back, so follow and unfollow run while the page has neither a
    // table nor a bottom bar.
    server().hold(apiRoute("/User/getUserInfoByParamAPI"), StandInAnswer::json(profileJson(1)));
    auto root = show(BaseViewController::create());
    auto page = OthersInfoViewController::create();
    page->setUid("5");
    page->setNickname("小明");
    page->setFriendsItem(friends);
    page->setHotuserItem(hotUser);
    root->navigationController()->pushViewController(page, true);
    settle();
    waitForRequest("/User/getUserInfoByParamAPI");
    ASSERT_FALSE(page->baseTableView()) << "the profile has not made the table yet";

    page->followAction();
    waitForRequest("/User/followAndUnfollowAPI");
    // Even without a profile, the answered follow reaches the list entries.
    ASSERT_TRUE(runUntil([&] { return friends->rela == 1; }));
    EXPECT_EQ(hotUser->is_follow, 1u);
    // No bottom bar exists yet to update.
    EXPECT_FALSE(page->bottom());
    page->cancelfollow();
    waitForRequest("/User/followAndUnfollowAPI", 2);
    ASSERT_TRUE(runUntil([&] { return friends->rela == 0; }));
    EXPECT_EQ(hotUser->is_follow, 0u);

    // The profile then builds the page with the bar of its own follow state.
    server().release();
    // Once released, the profile with rela 1 builds a bar showing "对话" but no "关注". The bar
    // follows the profile's own rela, not the follows made before it arrived.
    ASSERT_TRUE(runUntil([&] { return page->bottom() != nullptr; }));
    EXPECT_TRUE(bottomShows(page, "对话"));
    EXPECT_FALSE(bottomShows(page, "关注"));
}

TEST_F(OthersInfoScreenTest, EachListKeepsItsOwnPagingWhenTheSegmentsChange)
{
    signIn("7");
    answer("/Owner/getOwnerDync", listJson("dynamic", 1, 20));
    answer("/Video/getMyVideoAPI", listJson("video", 1, 7));
    answer("/User/getUserPlayGamesAPI", listJson("game", 1, 2));
    auto page = open(0);
    auto segment = page->segmentControl();

    segment->setSelectedSegmentIndex(OthersInfoViewController::kDynamics);
    // Selecting the dynamics segment asks for page 1 with limit 20 for user 5.
    auto first = waitForRequest("/Owner/getOwnerDync");
    EXPECT_EQ(first.queryValue("uid"), "5");
    EXPECT_EQ(first.queryValue("page"), "1");
    EXPECT_EQ(first.queryValue("limit"), "20");
    ASSERT_TRUE(runUntil([&] { return rows(page) == 20; }));
    // A full page of 20 rows may have a next one, so the footer shows.
    EXPECT_TRUE(hasFooter(page));

    segment->setSelectedSegmentIndex(OthersInfoViewController::kVideos);
    ASSERT_TRUE(runUntil([&] { return rows(page) == 7; }));
    EXPECT_FALSE(hasFooter(page)) << "seven videos have no next page";

    // Back on the dynamics their next page is still there to load.
    segment->setSelectedSegmentIndex(OthersInfoViewController::kDynamics);
    // Switching back shows the 20 kept rows and the footer at once, with no new request.
    EXPECT_EQ(rows(page), 20);
    EXPECT_TRUE(hasFooter(page));
    // The second page is numbered 21 to 27 and is short, so after it loads the footer is removed.
    answer("/Owner/getOwnerDync", listJson("dynamic", 21, 7));
    page->loadmoreData();
    auto second = waitForRequest("/Owner/getOwnerDync", 2);
    EXPECT_EQ(second.queryValue("page"), "2");
    ASSERT_TRUE(runUntil([&] { return rows(page) == 27; }));
    EXPECT_FALSE(hasFooter(page));

    segment->setSelectedSegmentIndex(OthersInfoViewController::kVideos);
    page->loadmoreData();
    segment->setSelectedSegmentIndex(OthersInfoViewController::kProfile);
    // loadmoreData on the already short videos and on the profile segment sends nothing: video
    // requests stay at 1 and dynamics requests at 2.
    EXPECT_FALSE(hasFooter(page));
    page->loadmoreData();
    runFor(0.3);
    EXPECT_EQ(server().requestsTo(apiRoute("/Video/getMyVideoAPI")).size(), 1u);
    EXPECT_EQ(server().requestsTo(apiRoute("/Owner/getOwnerDync")).size(), 2u);

    segment->setSelectedSegmentIndex(OthersInfoViewController::kGames);
    ASSERT_TRUE(runUntil([&] { return rows(page) == 2; }));
    EXPECT_EQ(server().requestsTo(apiRoute("/User/getUserPlayGamesAPI")).at(0).queryValue("uid"), "5");
    // Lays the window out first so the game rows exist before the tap by text.
    window()->layoutIfNeeded();
    tap("游戏2");
    settle();
    // A tapped game row opens the store screen carrying that row's game item.
    auto detail = visible<GameStoreViewController>();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->game());
    EXPECT_EQ(detail->game()->title, "游戏2");
}

TEST_F(OthersInfoScreenTest, CommentsAskForASignInAndRepliesNameTheUserDirectly)
{
    // One dynamic that carries a comment by user 8, 乙, which the reply below is addressed to.
    answer("/Owner/getOwnerDync",
        R"({"code":1,"body":[{"id":"1","uid":"5","d_type":"1","content":"说","title":"视频","nickname":"小明",)"
        R"("comment":[{"id":"c1","uid":"8","nickname":"乙","content":"好"}]}]})");
    auto page = open(0);
    page->segmentControl()->setSelectedSegmentIndex(OthersInfoViewController::kDynamics);
    ASSERT_TRUE(runUntil([&] { return rows(page) == 1; }));
    // The row comes up from under the bottom bar.
    page->baseTableView()->scrollToRowAtIndexPath(
        kit::IndexPath::forRow(0, 0), kit::TableViewScrollPosition::Top, false);
    window()->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<DynamicCell>(
        page->baseTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    // While signed out, the comment button opens the sign-in screen and leaves the input field
    // unfocused.
    tap(*cell->comment());
    settle();
    EXPECT_TRUE(visible<IntroduceViewController>());
    EXPECT_FALSE(page->commentHost()->inputField()->isFirstResponder());
    page->dismissViewControllerAnimated(false);
    settle();

    signIn("7");
    window()->layoutIfNeeded();
    // Once signed in, tapping the comment line starts a reply that names 乙 and focuses the field.
    tap("乙 好");
    EXPECT_EQ(page->commentHost()->inputField()->placeholder(), "回复乙");
    EXPECT_TRUE(page->commentHost()->inputField()->isFirstResponder());
}

TEST_F(OthersInfoScreenTest, ChatOpensWithTheCachedMessagesOrGoesBackToTheChatItCameFrom)
{
    auto page = open(0);
    page->beginChat();
    settle();
    // Signed out, beginChat presents the sign-in screen, which is dismissed before the signed-in
    // attempt.
    EXPECT_TRUE(visible<IntroduceViewController>()) << "signed out, the chat asks for a sign-in";
    page->dismissViewControllerAnimated(false);
    settle();

    signIn("7");
    page->beginChat();
    settle();
    auto chat = visible<ChatViewController>();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->uid(), "5");
    // The chat knows whom it talks to: its title, and the name and picture of what it sends.
    EXPECT_EQ(chat->nickname(), "小明");
    EXPECT_EQ(chat->userface(), page->userInfoObj()->body->userface);
    // The profile's relative "/face.png" reaches the chat as the server's full URL.
    EXPECT_EQ(chat->userface(), server().url("/face.png"));
    EXPECT_TRUE(shows("小明"));

    // A page opened from that chat goes back to it.
    auto again = OthersInfoViewController::create();
    again->setUid("5");
    // A second page for the same user is pushed over the chat.
    chat->navigationController()->pushViewController(again, true);
    settle();
    again->beginChat();
    settle();
    // Its beginChat goes back to that same chat object rather than showing a new one.
    EXPECT_EQ(visibleScreen(), chat);
}

TEST_F(OthersInfoScreenTest, TheCountsOpenTheUsersFollowsAndFansBehindTheLoginGate)
{
    signIn("7");
    auto page = open(0);
    tap("粉丝 12");
    settle();
    auto list = visible<MyFollowsOrFansViewController>();
    ASSERT_TRUE(list);
    // Fans open as type 2 and follows as type 1, both for user 5.
    EXPECT_EQ(list->type(), 2);
    EXPECT_EQ(list->uid(), "5");
    // Goes back to the page before tapping the follows count.
    list->returnAction();
    settle();
    tap("关注4");
    settle();
    ASSERT_TRUE(visible<MyFollowsOrFansViewController>());
    EXPECT_EQ(visible<MyFollowsOrFansViewController>()->type(), 1);
}

// Ten thousand photos: the strip is as wide as all of them, but only the photos in view and
// next to it have a tile and a picture load; the last photo is reached by scrolling, and a
// tap on its reused tile opens the browser on it.
TEST_F(OthersInfoScreenTest, TenThousandPhotosMakeTilesOnlyAroundTheStripAndTheLastOneOpens)
{
    constexpr int kMany = 10000;
    signIn("7");
    auto page = open(0, photosJson(kMany));
    auto pictureLoads = [&] {
        return std::ranges::count_if(
            server().requests(), [](const StandInRequest& sent) { return sent.path.starts_with("/p/"); });
    };
    auto strip = page->photoScrollView();
    ASSERT_TRUE(strip);
    // 9 + 64·10000 = 640009 points, one step for every photo even though only a few tiles exist.
    EXPECT_EQ(strip->contentSize().width, 9 + 64.0 * kMany);
    EXPECT_LE(strip->subviews().size(), 7u);
    runFor(0.3);
    // Picture loads are counted by the "/p/" path prefix of the photo addresses.
    EXPECT_LE(pictureLoads(), 7);

    // Scrolling to the end and laying out moves the tiles to the last photos, and the subview
    // count stays bounded.
    strip->setContentOffset(strip->maximumContentOffset());
    window()->layoutIfNeeded();
    EXPECT_LE(strip->subviews().size(), 7u);
    auto last = strip->tileAtIndex(kMany - 1);
    ASSERT_TRUE(last);
    // Photo 9999 sits at 9 + 64·9999 = 639945.
    EXPECT_EQ(last->frame(), kit::Rect(9 + 64.0 * (kMany - 1), 5, 55, 55));
    ASSERT_TRUE(runUntil([&] {
        return std::ranges::any_of(
            server().requests(), [](const StandInRequest& sent) { return sent.path == "/p/9999.png"; });
    }));
    runFor(0.3);
    // Up to 7 loads around the start and 7 around the end.
    EXPECT_LE(pictureLoads(), 14) << "the tiles around the start and around the end";

    tap(*last);
    auto browser = find<BigPhotoView>();
    ASSERT_TRUE(browser);
    // The browser opens on page 9999, the index of the tapped tile.
    EXPECT_EQ(browser->pageControl()->currentPage(), kMany - 1);
}

TEST_F(OthersInfoScreenTest, ThePhotoBrowserLoadsTheSameAddressEveryTimeItOpens)
{
    signIn("7");
    // The path already holds a percent-encoded space, "%20".
    auto page = open(0, photosJson(2, "/p/a%20b"));
    // The profile keeps each address as sent, "%20" included.
    const auto original = page->userInfoObj()->body->photos->at(0)->img_url;
    ASSERT_TRUE(original);
    EXPECT_NE(original->find("/p/a%20b0.png"), std::string::npos);

    auto imageRequests = [&] {
        std::vector<std::string> paths;
        for (const auto& request : server().requests())
            if (request.path.find("/p/a") != std::string::npos)
                paths.push_back(request.path);
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    // The strip's tiles load the same two pictures first.
    ASSERT_TRUE(runUntil([&] { return imageRequests().size() == 2; }));
    // Two rounds show that reopening neither changes the requested paths nor alters the stored
    // address.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Clearing the request log makes each round count only its own loads.
        server().clearRequests();
        // photoAction(1) opens the browser on the second photo, so the page is 1 and the offset is
        // one 320-point screen width.
        page->photoAction(1);
        auto browser = find<BigPhotoView>();
        ASSERT_TRUE(browser);
        EXPECT_EQ(browser->pageControl()->currentPage(), 1);
        EXPECT_EQ(browser->scrollView()->contentOffset().x, 320);
        ASSERT_TRUE(runUntil([&] { return imageRequests().size() == 2; }));
        // Both rounds request "%2520", which is the stored "%20" encoded once more, and the stored
        // img_url stays untouched.
        EXPECT_EQ(imageRequests(), (std::vector<std::string> { "/p/a%2520b0.png", "/p/a%2520b1.png" }));
        EXPECT_EQ(page->userInfoObj()->body->photos->at(0)->img_url, original);
        if (round == 1)
            renderPNG();
        // tapAction closes the browser, so the next round opens a new one.
        browser->tapAction();
        EXPECT_FALSE(find<BigPhotoView>());
    }
}

}
}
