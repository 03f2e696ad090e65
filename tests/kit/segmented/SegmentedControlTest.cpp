/*
 * Checks SegmentedControl's touch handling, when it reports ValueChanged, and how it lays out its
 * segments. SetUp places a 300-point-wide control with three titles at (10, 100) in a 320x568
 * window. Every ValueChanged appends the selected index to changes, which the first test compares
 * against its taps and code changes. The second test lays the control out and inspects its Label
 * subviews.
 */
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

using namespace kit;

namespace {

class SegmentedControlTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        // The frame spans window x 10 to 310 and y 100 to 130, giving three 100-wide segments.
        // Window x 250 is control x 240, segment 2; window x 20 is control x 10, segment 0.
        control = SegmentedControl::create({ "视频", "评论", "玩家" }, { 10, 100, 300, 30 });
        window->addSubview(control);
        control->addAction(
            [this](
                Control& sender) { changes.push_back(static_cast<SegmentedControl&>(sender).selectedSegmentIndex()); },
            ControlEvent::ValueChanged);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<SegmentedControl> control;
    std::vector<int> changes;
};

TEST_F(SegmentedControlTest, ATapSelectsAnotherSegmentAndSaysSoOnce)
{
    EXPECT_EQ(control->numberOfSegments(), 3);
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    EXPECT_EQ(control->titleForSegmentAtIndex(1), "评论");
    EXPECT_EQ(control->titleForSegmentAtIndex(3), "");

    // The segment changes when the finger lifts inside it.
    window->touchDown({ 250, 115 });
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    window->touchUp({ 250, 115 });
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    // Tapping the selected segment changes nothing; a lift outside the control neither.
    window->tap({ 250, 115 });
    window->touchDown({ 20, 115 });
    // y 200 is below the control's 100-to-130 band, so this lift is outside it.
    window->touchUp({ 20, 200 });
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    window->tap({ 20, 115 });
    // Only the first lift on segment 2 and the final tap on segment 0 are recorded.
    EXPECT_EQ(changes, (std::vector<int> { 2, 0 }));

    // Setting the index in code sends nothing; an index outside the segments selects none.
    control->setSelectedSegmentIndex(1);
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    control->setSelectedSegmentIndex(7);
    EXPECT_EQ(control->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(SegmentedControlTest, SegmentsAreEqualSubviewsMarkedByTheTint)
{
    control->setSelectedSegmentIndex(1);
    control->layoutIfNeeded();
    ASSERT_EQ(control->subviews().size(), 3u);
    auto middle = std::dynamic_pointer_cast<Label>(control->subviews()[1]);
    ASSERT_TRUE(middle);
    // x 100 is index 1 times the 100-point segment width, and the height equals the control's 30.
    EXPECT_EQ(middle->frame(), (Rect { 100, 0, 100, 30 }));
    EXPECT_EQ(middle->text(), "评论");
    EXPECT_EQ(middle->backgroundColor(), control->tintColor());
    EXPECT_EQ(middle->textColor(), Color::whiteColor());
    EXPECT_TRUE(control->subviews()[0]->backgroundColor().isClear());
    // A left edge belongs to its own segment, and x 300, the control's width, lies past the last
    // segment.
    EXPECT_EQ(control->segmentIndexAtPoint({ 99.9, 5 }), 0);
    EXPECT_EQ(control->segmentIndexAtPoint({ 100, 5 }), 1);
    EXPECT_EQ(control->segmentIndexAtPoint({ 300, 5 }), SegmentedControl::kNoSegment);
}

}
