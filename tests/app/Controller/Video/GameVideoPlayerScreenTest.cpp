// The video page as it is for now: it keeps what the thumbnail opened it with, shows the
// video's title (or none) with a back button, and goes back to the screen under it.

#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Model/Base/BaseObject.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "support/ScreenFixture.h"

#include <optional>
#include <string>

namespace zun::test {
namespace {

// The fixture adds nothing, so every case uses ScreenFixture's show, settle, tap and text lookups
// unchanged.
class GameVideoPlayerScreenTest : public ScreenFixture { };

TEST_F(GameVideoPlayerScreenTest, KeepsWhatItWasOpenedWithShowsTheTitleAndGoesBack)
{
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::optional<std::string> videoUrl;
    };
    // The second case leaves both title and address unset, so the page must keep them empty and no
    // title text is searched for.
    const Case cases[] = {
        { "a titled video with its address", "极限挑战", "http://v.example/1.mp4" },
        { "an untitled video played from its detail", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = show(BaseViewController::create());
        // Counting the texts on screen before the push lets the last check prove that popping the
        // page leaves no extra text behind.
        const auto textsBefore = texts().size();
        auto entry = std::make_shared<BaseObject>();
        auto page = GameVideoPlayerViewController::create();
        page->setVideoTitle(c.title);
        page->setVid("21");
        page->setVideoUrl(c.videoUrl);
        page->setVObj(entry);
        root->navigationController()->pushViewController(page, true);
        // The push is animated, so settling lets it finish before the visible screen is compared.
        settle();
        ASSERT_EQ(visibleScreen(), page);
        EXPECT_EQ(page->videoTitle(), c.title);
        EXPECT_EQ(page->vid(), "21");
        EXPECT_EQ(page->videoUrl(), c.videoUrl);
        EXPECT_EQ(page->vObj(), entry);
        if (c.title) {
            EXPECT_TRUE(findText(*c.title));
        }
        ASSERT_TRUE(page->returnBtn());

        // Tapping the back button has to pop the page and bring the root screen back into view.
        tap(*page->returnBtn());
        settle();
        EXPECT_EQ(visibleScreen(), root);
        if (c.title) {
            EXPECT_FALSE(findText(*c.title));
        }
        EXPECT_EQ(texts().size(), textsBefore);
    }
}

}
}
