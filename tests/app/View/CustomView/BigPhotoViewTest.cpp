// The full-screen photo browser: however many photos it holds, it makes a page view (and
// a picture load) only for the photo on screen and the one beside each side, opens on the
// photo it was given, reaches the last one by swiping, and closes on a tap.

#include "View/CustomView/BigPhotoView.h"

#include "Model/User/Photo.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "support/HttpStandIn.h"
#include "support/ScreenFixture.h"

#include <algorithm>
#include <string>

namespace zun::test {
namespace {

class BigPhotoViewTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        page = kit::ViewController::create();
        showRoot(page);
    }

    // Photos 0 to count - 1, at "/p/<n>.png" of the stand-in.
    static BigPhotoView::PhotoList photos(int count)
    {
        BigPhotoView::PhotoList list;
        for (int n = 0; n < count; ++n)
            list.push_back(std::make_shared<Photo>(std::to_string(n), "/p/" + std::to_string(n) + ".png"));
        return list;
    }
    // The browser laid over the page as the profile screens lay it.
    std::shared_ptr<BigPhotoView> open(int count, int index)
    {
        auto browser = BigPhotoView::create(photos(count), index);
        browser->setFrame(page->view()->bounds());
        page->view()->addSubview(browser);
        return browser;
    }
    [[nodiscard]] std::size_t pictureLoads()
    {
        return static_cast<std::size_t>(std::ranges::count_if(
            server().requests(), [](const StandInRequest& sent) { return sent.path.starts_with("/p/"); }));
    }
    [[nodiscard]] bool loaded(int n)
    {
        return std::ranges::any_of(server().requests(),
            [&](const StandInRequest& sent) { return sent.path == "/p/" + std::to_string(n) + ".png"; });
    }

    std::shared_ptr<kit::ViewController> page;
};

TEST_F(BigPhotoViewTest, TenThousandPhotosMakePagesOnlyAroundTheOneShown)
{
    constexpr int kMany = 10000;
    constexpr int kOpened = 5000;
    auto browser = open(kMany, kOpened);
    auto scroll = browser->scrollView();
    const double width = scroll->bounds().width();
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_EQ(scroll->contentSize().width, width * kMany);
    EXPECT_EQ(scroll->contentOffset().x, width * kOpened);
    EXPECT_EQ(browser->pageControl()->numberOfPages(), kMany);
    EXPECT_EQ(browser->pageControl()->currentPage(), kOpened);

    // The photo shown and one on each side, loaded; none of the first photos.
    EXPECT_EQ(scroll->subviews().size(), 3u);
    ASSERT_TRUE(runUntil([&] { return pictureLoads() == 3; }));
    EXPECT_TRUE(loaded(kOpened - 1) && loaded(kOpened) && loaded(kOpened + 1));
    renderPNG();

    // A swipe to the last photo.
    scroll->setContentOffset({ width * (kMany - 1), 0 });
    browser->scrollViewDidEndDecelerating(*scroll);
    EXPECT_EQ(browser->pageControl()->currentPage(), kMany - 1);
    EXPECT_EQ(scroll->subviews().size(), 2u) << "the last page and the one before";
    ASSERT_TRUE(runUntil([&] { return loaded(kMany - 1); }));
    runFor(0.2);
    EXPECT_EQ(pictureLoads(), 5u);

    // A tap on the page shown closes the browser.
    auto last = std::ranges::find_if(
        scroll->subviews(), [&](const auto& view) { return view->frame().x() == width * (kMany - 1); });
    ASSERT_NE(last, scroll->subviews().end());
    tap(**last);
    EXPECT_FALSE(browser->superview());
}

// A page outside the list opens on the nearest photo rather than on black beyond the last.
TEST_F(BigPhotoViewTest, APageOutsideTheListOpensOnTheNearestPhoto)
{
    const std::pair<int, int> cases[] = { { 7, 2 }, { -1, 0 } };
    for (const auto& [index, shown] : cases) {
        SCOPED_TRACE(index);
        auto browser = open(3, index);
        EXPECT_EQ(browser->pageControl()->currentPage(), shown);
        EXPECT_EQ(browser->scrollView()->contentOffset().x, browser->scrollView()->bounds().width() * shown);
        EXPECT_FALSE(browser->scrollView()->subviews().empty());
        browser->tapAction();
    }
}

}
}
