#include "kit/ui/ScrollView.h"
#include "UiTestSupport.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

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
    EXPECT_EQ(header->log.back(), "scroll 0,-60") << "settles at the new inset";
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
