#include "kit/ui/ScrollView.h"
#include "UiTestSupport.h"
#include "kit/ui/TileScrollView.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace kit;
using zun::test::pt;

namespace {

struct Recorder : ScrollViewDelegate {
    std::vector<std::string> log;
    void scrollViewDidScroll(ScrollView& s) override
    {
        log.push_back(
            "scroll " + std::to_string(int(s.contentOffset().x)) + "," + std::to_string(int(s.contentOffset().y)));
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        log.push_back(decelerate ? "end drag, decelerating" : "end drag");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { log.push_back("end decelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { log.push_back("end animation"); }
};

class ScrollViewTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        scroll = ScrollView::create({ 0, 0, 320, 400 });
        scroll->setContentSize({ 320, 1000 });
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ScrollViewTest, OffsetsAnimatedOrNotAndTheirCallbacks)
{
    scroll->setContentOffset({ 0, 100 });
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "scroll 0,100" }));
    scroll->setContentOffset({ 0, 100 });
    EXPECT_EQ(recorder->log.size(), 1u) << "no scroll without a change";

    scroll->setContentOffset({ 0, 300 }, true);
    EXPECT_EQ(scroll->contentOffset(), pt(0, 300)) << "the end state is set at once";
    EXPECT_EQ(recorder->log.back(), "scroll 0,300");
    advance(ScrollView::kAnimationDuration);
    EXPECT_EQ(recorder->log.back(), "end animation");

    // Children move with the offset.
    auto child = View::create({ 0, 350, 10, 10 });
    scroll->addSubview(child);
    EXPECT_EQ(child->convertPointTo({ 0, 0 }, nullptr), pt(0, 50));
}

TEST_F(ScrollViewTest, DraggingPastTheTopBouncesBackAfterTheDelegateSawIt)
{
    double offsetAtEnd = 0;
    struct PullToRefresh : Recorder {
        double* seen;
        void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override
        {
            *seen = s.contentOffset().y;
            // A refresh header holds the table open by its own height.
            if (s.contentOffset().y <= -65)
                s.setContentInset({ 60, 0, 0, 0 });
            Recorder::scrollViewDidEndDragging(s, decelerate);
        }
    };
    auto header = std::make_shared<PullToRefresh>();
    header->seen = &offsetAtEnd;
    scroll->setDelegate(header);

    // Past the top edge the content follows the finger at half speed.
    window->drag({ 100, 100 }, { 100, 260 }, 4);
    EXPECT_DOUBLE_EQ(offsetAtEnd, -80);
    EXPECT_EQ(scroll->contentOffset(), pt(0, -60)) << "settles at the new inset";
    EXPECT_NE(std::ranges::find(header->log, "scroll 0,-60"), header->log.end());
    EXPECT_TRUE(scroll->isDecelerating());
    advance(ScrollView::kAnimationDuration);
    EXPECT_EQ(header->log.back(), "end decelerating");
    EXPECT_FALSE(scroll->isDecelerating());
}

TEST_F(ScrollViewTest, PagingDisabledScrollingAndTheWheel)
{
    scroll->setContentSize({ 960, 400 });
    scroll->setPagingEnabled(true);
    // A stroke of 200 points to the left moves past the middle of the next page.
    window->drag({ 250, 100 }, { 50, 100 }, 1);
    EXPECT_EQ(scroll->contentOffset(), pt(320, 0));
    // A short flick still turns the page in its direction.
    window->drag({ 250, 100 }, { 220, 100 }, 2);
    EXPECT_EQ(scroll->contentOffset(), pt(640, 0));
    // Never past the last page.
    window->drag({ 250, 100 }, { 20, 100 }, 2);
    EXPECT_EQ(scroll->contentOffset(), pt(640, 0));

    scroll->setScrollEnabled(false);
    window->drag({ 50, 100 }, { 250, 100 }, 2);
    EXPECT_EQ(scroll->contentOffset(), pt(640, 0));

    scroll->setScrollEnabled(true);
    scroll->setPagingEnabled(false);
    scroll->setContentSize({ 320, 1000 });
    scroll->setContentOffset({ 0, 0 });
    recorder->log.clear();
    window->scrollWheel({ 100, 100 }, 0, 120);
    EXPECT_EQ(scroll->contentOffset(), pt(0, 120));
    EXPECT_EQ(recorder->log, (std::vector<std::string> { "scroll 0,120", "end drag" }));
    // The wheel never scrolls past the end.
    window->scrollWheel({ 100, 100 }, 0, 5000);
    EXPECT_EQ(scroll->contentOffset(), pt(0, 600));
}

}

namespace {

// A strip of ten thousand items, 75 points apart, in a 320-point wide view.
class TileScrollViewTest : public zun::test::Fixture {
protected:
    static constexpr std::size_t kItems = 10000;
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        strip = TileScrollView::create({ 0, 0, 320, 92 });
        window->addSubview(strip);
        strip->setTileLayout(18, 75, { 57, 92 });
        strip->setContentSize({ 18 + 75.0 * kItems, 92 });
        strip->setTileMaker([this](std::size_t index, std::shared_ptr<View> reused) {
            ++asked;
            if (!reused) {
                reused = View::create();
                ++made;
            }
            reused->setTag(int(index));
            return reused;
        });
        asked = made = 0;
        strip->reloadTiles(kItems);
    }
    // The items of the tiles in the strip's subviews, in index order.
    std::vector<int> shownTags() const
    {
        std::vector<int> tags;
        for (const auto& subview : strip->subviews())
            tags.push_back(subview->tag());
        std::ranges::sort(tags);
        return tags;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TileScrollView> strip;
    std::size_t asked = 0;
    std::size_t made = 0;
};

TEST_F(TileScrollViewTest, MakesTilesOnlyOnScreenAndNextToItAndReachesEveryItemByScrolling)
{
    // Tiles 0 to 3 show and 4 is partly on screen (it starts at 318); 5 is the next one.
    EXPECT_EQ(shownTags(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(made, 6u);
    EXPECT_EQ(strip->tileAtIndex(2)->frame(), Rect(18 + 150, 0, 57, 92));
    EXPECT_EQ(strip->tileAtIndex(9), nullptr);
    EXPECT_EQ(strip->indexOfTileAtPoint({ 18 + 75 * 7 + 10, 40 }), 7u);
    EXPECT_EQ(strip->indexOfTileAtPoint({ 18 + 75 * 7 + 60, 40 }), std::nullopt) << "the gap between tiles";

    // A finger's scroll through the whole strip, a few points at a time, meets every item
    // once and makes no more tiles than fit on screen with a neighbour on each side.
    auto first = shownTags();
    std::set<int> met(first.begin(), first.end());
    double end = strip->maximumContentOffset().x;
    for (double x = 0; x < end + 30; x += 30) {
        strip->setContentOffset({ std::min(x, end), 0 });
        for (int tag : shownTags())
            met.insert(tag);
        ASSERT_LE(strip->subviews().size(), 7u);
    }
    EXPECT_EQ(met.size(), kItems);
    EXPECT_EQ(*met.rbegin(), int(kItems) - 1);
    EXPECT_LE(made, 8u) << "tiles that left are used again";
    EXPECT_LE(asked, kItems + 8) << "each item is asked for about once on the way";

    // A jump far back asks only for the tiles around the new place.
    asked = 0;
    strip->setContentOffset({ 75.0 * 5000, 0 });
    EXPECT_EQ(shownTags().front(), 4999) << "the tile before the first on screen";
    EXPECT_LE(asked, 7u);

    // Reloading with fewer items drops the tiles past the end.
    strip->setContentOffset({ 0, 0 });
    strip->reloadTiles(2);
    EXPECT_EQ(shownTags(), (std::vector<int> { 0, 1 }));
    strip->reloadTiles(0);
    EXPECT_TRUE(strip->subviews().empty());
}

// A strip of photos 55 points high in the middle of a 65-point strip, 64 points apart.
TEST_F(TileScrollViewTest, TilesLowerThanTheStripKeepTheirTopAndAreFoundOnlyWithinIt)
{
    strip->setTileLayout(Point { 9, 5 }, 64, { 55, 55 });
    EXPECT_EQ(strip->tileAtIndex(1)->frame(), Rect(73, 5, 55, 55));
    EXPECT_EQ(strip->rectForTileAtIndex(9999), Rect(9 + 64.0 * 9999, 5, 55, 55));
    struct Case {
        Point point;
        std::optional<std::size_t> index;
    };
    for (const auto& [point, index] : std::vector<Case> {
             { { 80, 2 }, std::nullopt }, // above the tiles
             { { 80, 6 }, 1 }, { { 80, 59.5 }, 1 }, { { 80, 61 }, std::nullopt }, // below them
             { { 66, 30 }, std::nullopt }, // between two tiles
         })
        EXPECT_EQ(strip->indexOfTileAtPoint(point), index) << point.x << "," << point.y;
}

}
