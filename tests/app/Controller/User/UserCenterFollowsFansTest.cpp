// The follows and fans lists: pages of 20 with the load-more footer, the own count set
// from the whole list once the last page is in (never from another user's list), the
// follow buttons of the rows, a late first page dropped after a newer pull, and a row
// that opens the user's page.

#include "Controller/User/MyFollowsOrFansViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "MeScreenFixture.h"
#include "Model/User/FriendsObject.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

#include <nlohmann/json.hpp>
#include <string>

namespace zun::test {
namespace {

// Route of both lists; the request's type, uid, page and limit choose what is served.
constexpr const char* kList = "/User/getFollowsOrFansListAPI";

class UserCenterFollowsFansTest : public MeScreenFixture {
protected:
    // Serves a list of `total` users ("用户1" …, every third one followed) in pages by the
    // request's "page" and "limit".
    void serveUsers(int total)
    {
        server().on(apiRoute(kList), [total](const StandInRequest& request) {
            // page and limit default to 1 and 20. Page p holds the users at indexes (p − 1)·limit
            // up to min(total, p·limit) − 1, so 45 users give pages of 20, 20 and 5, and a page
            // past the end is an empty array. User i + 1 has uid 100 + i and is followed when i is
            // a multiple of 3: users 1, 4, 7 and so on.
            int page = std::stoi(request.queryValue("page").value_or("1"));
            int limit = std::stoi(request.queryValue("limit").value_or("20"));
            nlohmann::json body = nlohmann::json::array();
            for (int i = (page - 1) * limit; i < std::min(total, page * limit); ++i)
                body.push_back({ { "uid", std::to_string(100 + i) }, { "nickname", "用户" + std::to_string(i + 1) },
                    { "rela", i % 3 == 0 ? 1 : 0 }, { "fans_count", "5" } });
            return StandInAnswer::json(nlohmann::json { { "code", 1 }, { "body", body } }.dump());
        });
    }
    // Type and uid are set before the list is shown, so the first request already carries them.
    std::shared_ptr<MyFollowsOrFansViewController> showList(std::int32_t type, std::string uid)
    {
        auto list = MyFollowsOrFansViewController::create();
        list->setType(type);
        list->setUid(std::move(uid));
        return show(list);
    }
    static std::size_t entries(const MyFollowsOrFansViewController& list)
    {
        const auto& object = list.followsOrfansObj();
        // Counts 0 when the list has no object or no body yet.
        return object && object->body ? object->body->size() : 0;
    }
    static bool hasFooter(const MyFollowsOrFansViewController& list)
    {
        // The footer counts only while it is the table's footer view.
        return list.refreshFootView() && list.baseTableView()->tableFooterView() == list.refreshFootView();
    }
};

TEST_F(UserCenterFollowsFansTest, PagesOfTwentyKeepTheFooterUntilTheLastPageThenTheOwnCountFollowsTheList)
{
    struct PagingCase {
        const char* name;
        int total;
        std::int32_t type;
        const char* uid;
        std::vector<std::size_t> entriesAfterEachPage;
        std::uint32_t follows, fans;
    };
    // follows and fans are the profile's counts after the last page; 4 follows and 12 fans are its
    // values before any list. Exactly 40 needs a third, empty page before the footer goes, since
    // the second page is full. Another user's list leaves both counts alone. "07" is taken as the
    // own uid 7, so its count of 3 is written.
    const PagingCase cases[] = {
        { "own follows of 45", 45, 1, "7", { 20, 40, 45 }, 45, 12 },
        { "own fans of exactly 40", 40, 2, "7", { 20, 40, 40 }, 4, 40 },
        { "another user's fans", 45, 2, "8", { 20, 40, 45 }, 4, 12 },
        { "own follows written with a leading zero", 3, 1, "07", { 3 }, 3, 12 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that page n is the n-th request of this case.
        server().clearRequests();
        serveUsers(c.total);
        auto body = signInWithProfile();
        auto list = showList(c.type, c.uid);
        for (std::size_t page = 1; page <= c.entriesAfterEachPage.size(); ++page) {
            if (page > 1)
                list->loadmoreData();
            auto sent = waitForRequest(kList, page);
            EXPECT_EQ(sent.queryValue("uid"), c.uid);
            EXPECT_EQ(sent.queryValue("type"), std::to_string(c.type));
            EXPECT_EQ(sent.queryValue("page"), std::to_string(page));
            EXPECT_EQ(sent.queryValue("limit"), "20");
            bool last = page == c.entriesAfterEachPage.size();
            // The footer goes only with the last page, so the answer is in when both agree.
            EXPECT_TRUE(runUntil([&] {
                return entries(*list) == c.entriesAfterEachPage[page - 1] && hasFooter(*list) == !last;
            })) << "after page "
                << page;
        }
        EXPECT_EQ(body->follows_count, c.follows);
        EXPECT_EQ(body->fans_count, c.fans);
        EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), static_cast<int>(c.entriesAfterEachPage.back()));
    }
}

TEST_F(UserCenterFollowsFansTest, TheRowButtonFollowsOrUnfollowsAndRedrawsItsRow)
{
    serveUsers(3);
    answer("/User/followAndUnfollowAPI", R"({"code":1})");
    auto body = signInWithProfile();
    auto list = showList(1, "7");
    EXPECT_TRUE(findText("我的关注"));
    ASSERT_TRUE(waitForShown("用户1"));
    // User 1 is followed, user 2 is not.
    auto row0 = list->baseTableView()->cellForRowAtIndexPath({ 0, 0 });
    auto row1 = list->baseTableView()->cellForRowAtIndexPath({ 0, 1 });
    auto button0 = std::dynamic_pointer_cast<kit::Button>(row0->accessoryView());
    auto button1 = std::dynamic_pointer_cast<kit::Button>(row1->accessoryView());
    ASSERT_TRUE(button0 && button1);
    EXPECT_EQ(button0->currentTitle(), "取消关注");
    EXPECT_EQ(button1->currentTitle(), "关注");
    renderPNG();

    tap(*button0);
    auto sent = waitForRequest("/User/followAndUnfollowAPI");
    // User 1 has uid 100, and being followed, the tap sends type "0".
    EXPECT_EQ(sent.queryValue("fid"), "100");
    EXPECT_EQ(sent.queryValue("type"), "0");
    ASSERT_TRUE(runUntil([&] { return list->followsOrfansObj()->body->at(0)->rela == 0; }));
    window()->layoutIfNeeded();
    auto redrawn = std::dynamic_pointer_cast<kit::Button>(
        list->baseTableView()->cellForRowAtIndexPath({ 0, 0 })->accessoryView());
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->currentTitle(), "关注");
    EXPECT_EQ(list->baseTableView()->numberOfRowsInSection(0), 3) << "the row stays";
    // The whole list of 3 had set the count; the unfollow lowers it by one.
    EXPECT_EQ(body->follows_count, 2u);

    tap(*std::dynamic_pointer_cast<kit::Button>(
        list->baseTableView()->cellForRowAtIndexPath({ 0, 1 })->accessoryView()));
    sent = waitForRequest("/User/followAndUnfollowAPI", 2);
    // User 2 (uid 101) is not followed, so type "1" is sent and the count goes back to 3.
    EXPECT_EQ(sent.queryValue("fid"), "101");
    EXPECT_EQ(sent.queryValue("type"), "1");
    ASSERT_TRUE(runUntil([&] { return list->followsOrfansObj()->body->at(1)->rela == 1; }));
    EXPECT_EQ(body->follows_count, 3u);
}

TEST_F(UserCenterFollowsFansTest, ARefusedFollowLeavesTheRowAsItWas)
{
    serveUsers(2);
    answer("/User/followAndUnfollowAPI", R"({"code":0,"message":"失败"})");
    signInWithProfile();
    auto list = showList(2, "7");
    ASSERT_TRUE(waitForShown("用户2"));
    tap(*std::dynamic_pointer_cast<kit::Button>(
        list->baseTableView()->cellForRowAtIndexPath({ 0, 1 })->accessoryView()));
    waitForRequest("/User/followAndUnfollowAPI");
    settle(0.5);
    // The refused follow keeps user 2's relation at 0.
    EXPECT_EQ(list->followsOrfansObj()->body->at(1)->rela, 0u);
}

TEST_F(UserCenterFollowsFansTest, ALateFirstPageIsDroppedAfterANewerPull)
{
    signInWithProfile();
    // The first list answer is held and served only once; every later pull gets the newer answer.
    server().answerOnce(apiRoute(kList),
        StandInAnswer::held(StandInAnswer::json(R"({"code":1,"body":[{"uid":"1","nickname":"旧的"}]})")));
    server().answer(apiRoute(kList), StandInAnswer::json(R"({"code":1,"body":[{"uid":"2","nickname":"新的"}]})"));
    auto list = showList(1, "7");
    waitForRequest(kList);
    // The newer pull is made while the first answer is still held.
    list->reloadData();
    ASSERT_TRUE(waitForShown("新的"));
    server().release();
    // settle and runFor give the late first page time to arrive and be dropped.
    settle(1);
    runFor(0.5);
    EXPECT_TRUE(shows("新的"));
    EXPECT_FALSE(shows("旧的"));
    EXPECT_EQ(entries(*list), 1u);
}

TEST_F(UserCenterFollowsFansTest, OnlyTheOwnFansListTakesTheNewFansBadgeAwayWhenItShows)
{
    serveUsers(1);
    // The counter is captured by reference, so the observer is removed at the end, before the
    // counter goes out of scope.
    int removals = 0;
    kit::NotificationCenter::defaultCenter().addObserver(
        this, "removeNewFansTag", [&removals](auto const&) { ++removals; });
    signInWithProfile();
    struct BadgeCase {
        std::int32_t type;
        const char* uid;
        int removals;
    };
    // Own follows, another user's fans, then own fans: only the last may post the removal.
    for (auto const& c : { BadgeCase { 1, "7", 0 }, BadgeCase { 2, "8", 0 }, BadgeCase { 2, "7", 1 } }) {
        removals = 0;
        auto list = showList(c.type, c.uid);
        // A second appearance after show must not post the removal again.
        list->viewWillAppear(false);
        EXPECT_EQ(removals, c.removals) << c.type << " of " << c.uid << ", once however often it shows";
    }
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(UserCenterFollowsFansTest, ATappedRowOpensTheUsersPage)
{
    serveUsers(2);
    signInWithProfile();
    auto list = showList(1, "8");
    ASSERT_TRUE(waitForShown("用户2"));
    tap("用户2");
    settle();
    auto page = visible<OthersInfoViewController>();
    ASSERT_TRUE(page);
    // The second user's uid is 100 + 1.
    EXPECT_EQ(page->uid(), "101");
    EXPECT_EQ(page->nickname(), "用户2");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
}

}
}
