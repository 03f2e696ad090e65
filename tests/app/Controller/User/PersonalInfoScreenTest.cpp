// The own profile as it is for now: a back button and nothing else, not even a title,
// and the back button returns to the screen under it.

#include "Controller/User/PersonalInfoViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "support/ScreenFixture.h"

namespace zun::test {
namespace {

class PersonalInfoScreenTest : public ScreenFixture { };

TEST_F(PersonalInfoScreenTest, ShowsOnlyABackButtonThatGoesBack)
{
    signIn("7");
    auto root = show(BaseViewController::create());
    auto page = PersonalInfoViewController::create();
    root->navigationController()->pushViewController(page, true);
    settle();
    ASSERT_EQ(visibleScreen(), page);
    ASSERT_TRUE(page->returnBtn());
    // No text shows but the back button's own title, if it has one: no title is made up.
    auto shown = texts();
    const auto backTitle = page->returnBtn()->currentTitle();
    std::erase_if(shown, [&](const std::string& text) { return backTitle && text == *backTitle; });
    EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);

    tap(*page->returnBtn());
    settle();
    EXPECT_EQ(visibleScreen(), root);
}

}
}
