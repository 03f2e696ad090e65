// The own profile pushed over another screen: its title and a back button that returns
// to the screen under it.

#include "Controller/User/PersonalInfoViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "support/ScreenFixture.h"

namespace zun::test {
namespace {

class PersonalInfoScreenTest : public ScreenFixture { };

TEST_F(PersonalInfoScreenTest, ShowsItsTitleAndABackButtonThatGoesBack)
{
    signIn("7");
    auto root = show(BaseViewController::create());
    auto page = PersonalInfoViewController::create();
    root->navigationController()->pushViewController(page, true);
    settle();
    ASSERT_EQ(visibleScreen(), page);
    ASSERT_TRUE(page->returnBtn());
    EXPECT_TRUE(findText("个人资料"));

    tap(*page->returnBtn());
    settle();
    EXPECT_EQ(visibleScreen(), root);
}

}
}
