// The user centre as a person sees it: its profile and counts rows for each sign-in
// state (the new fans join the fans count only for a signed-in profile), the return to
// the login flow when it appears signed out, and a pushed screen whose back button
// brings the centre back.

#include "Common/Zun_Application.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "support/ScreenFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace zun::test {
namespace {

// Counts posts of "LogoutBySystemNotification", so each case can check whether appearing signed
// out sent the app back to the login flow.
class UserCenterScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        kit::NotificationCenter::defaultCenter().addObserver(
            this, "LogoutBySystemNotification", [this](auto const&) { ++logouts; });
    }
    void TearDown() override
    {
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        ScreenFixture::TearDown();
    }
    // With 4 follows and 12 fans, the signed-in rows read "关注(4)" and "粉丝(12)".
    static std::shared_ptr<UserBody> profile()
    {
        auto body = std::make_shared<UserBody>();
        body->nickname = "我自己";
        body->follows_count = 4;
        body->fans_count = 12;
        return body;
    }

    int logouts = 0;
};

TEST_F(UserCenterScreenTest, TheRowsFollowTheSignInAndOnlyASignedInProfileShowsNewFans)
{
    // The absent text must not appear in the case. The logouts field is the expected number of
    // logout posts, and picture is the name suffix for the rendered image.
    struct RowsCase {
        const char* name;
        bool signedIn;
        bool withProfile;
        std::uint32_t newFans;
        std::vector<std::string> rows;
        const char* absent;
        int logouts;
        const char* picture;
    };
    // Signed out, a leftover profile is ignored: placeholder rows, the 3 new fans hidden, one
    // logout. Signed in without a profile gives the same placeholders but no logout. With 2 new
    // fans, the plain "粉丝(12)" is replaced by "粉丝(12)+2".
    const RowsCase cases[] = {
        { "signed out", false, true, 3, { "未登录", "关注(0)", "粉丝(0)" }, "我自己", 1, "_signedOut" },
        { "signed in without a profile", true, false, 3, { "未登录", "关注(0)", "粉丝(0)" }, "我自己", 0,
            "_noProfile" },
        { "signed in", true, true, 0, { "我自己", "关注(4)", "粉丝(12)" }, "未登录", 0, "_signedIn" },
        { "signed in with new fans", true, true, 2, { "我自己", "关注(4)", "粉丝(12)+2" }, "粉丝(12)", 0, "_newFans" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives for the whole loop, so the count is reset before each case.
        logouts = 0;
        Zun_Application::sharedApplication().setUserbody(c.withProfile ? profile() : nullptr);
        if (c.signedIn)
            signIn("7");
        else
            Zun_Application::sharedApplication().setIsLogin(false);
        auto centre = UserCenterViewController::create();
        centre->setNewFansNum(c.newFans);
        show(centre);

        EXPECT_TRUE(findText("我")) << "the title";
        for (auto const& row : c.rows)
            EXPECT_TRUE(findText(row)) << row;
        EXPECT_FALSE(findText(c.absent)) << c.absent;
        EXPECT_EQ(logouts, c.logouts);
        renderPNG(c.picture);
    }
}

TEST_F(UserCenterScreenTest, ThePushedRecordingsListGoesBackToTheCentreOnItsBackButton)
{
    signIn("7");
    auto centre = show(UserCenterViewController::create());
    centre->navigationController()->pushViewController(MyRecordsViewController::create(), true);
    settle();
    auto records = visible<MyRecordsViewController>();
    ASSERT_TRUE(records);
    EXPECT_TRUE(findText("我的录制"));

    tap(*records->returnBtn());
    settle();
    // The back button pops to the centre itself, and no logout is posted along the way.
    EXPECT_EQ(visibleScreen(), centre);
    EXPECT_FALSE(visible<MyRecordsViewController>());
    EXPECT_EQ(logouts, 0);
}

}
}
