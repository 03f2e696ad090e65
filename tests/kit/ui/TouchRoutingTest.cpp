// How a finger's touches reach views, controls, recognisers and scroll views when they go
// through the window as a person's do: a press, moves and a release at window points.

#include "UiTestSupport.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/RangeSlider.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Slider.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace kit;
using zun::test::pt;

namespace {

// Rows that each hold a field (disabled or not) over the left half, and a button on the
// right; the rows can be deleted.
class FieldRows : public TableViewDataSource, public TableViewDelegate {
public:
    bool fieldsEnabled = false;
    std::vector<IndexPath> selected;
    std::vector<int> buttonTaps;

    int numberOfSectionsInTableView(TableView&) override { return 1; }
    int numberOfRowsInSection(TableView&, int) override { return 20; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath p) override
    {
        auto cell = TableViewCell::create(TableViewCellStyle::Default, "Row");
        auto field = TextField::create({ 10, 5, 150, 34 });
        field->setText("row " + std::to_string(p.row));
        field->setEnabled(fieldsEnabled);
        cell->contentView()->addSubview(field);
        auto button = Button::create(ButtonType::Custom, { 240, 5, 60, 34 });
        button->setTitle("播放");
        int row = p.row;
        button->addAction([this, row](Control&) { buttonTaps.push_back(row); }, ControlEvent::TouchUpInside);
        cell->contentView()->addSubview(button);
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p); }
    bool answersCommitEditingStyle() const override { return true; }
    void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) override { }
};

// A screen's view that notes every touch it gets with the touch's tap count.
class PressProbe : public View {
public:
    static std::shared_ptr<PressProbe> create(std::vector<std::string>* log, std::string name)
    {
        auto probe = View::make<PressProbe>(Rect { 0, 0, 320, 568 });
        probe->m_log = log;
        probe->m_name = std::move(name);
        return probe;
    }
    void touchesBegan(const TouchSet& touches, const Event*) override { note("began", touches); }
    void touchesMoved(const TouchSet& touches, const Event*) override { note("moved", touches); }
    void touchesEnded(const TouchSet& touches, const Event*) override { note("ended", touches); }
    void touchesCancelled(const TouchSet& touches, const Event*) override { note("cancelled", touches); }
    bool wheelScrolled(Point, double, double) override
    {
        m_log->push_back(m_name + ".wheel");
        return true;
    }

protected:
    friend class View;
    using View::View;

private:
    void note(const char* what, const TouchSet& touches)
    {
        m_log->push_back(m_name + "." + what + std::to_string(touches.empty() ? 0 : touches.front()->tapCount()));
    }
    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
};

class TouchRoutingTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        window->makeKeyAndVisible();
    }

    // A press, a few moves along the line and a release, with `seconds` between steps.
    void stroke(Point from, Point to, int steps = 6, double seconds = 0.016)
    {
        window->touchDown(from);
        for (int i = 1; i <= steps; ++i) {
            advance(seconds);
            double t = double(i) / steps;
            window->touchMove({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
        }
        window->touchUp(to);
    }

    // A screen in the window whose right swipe counts into `swipes`.
    std::shared_ptr<View> screenWithSwipeBack(int& swipes)
    {
        auto screen = View::create({ 0, 0, 320, 568 });
        window->addSubview(screen);
        auto back = SwipeGestureRecognizer::create();
        back->addAction([&swipes](GestureRecognizer&) { ++swipes; });
        screen->addGestureRecognizer(back);
        return screen;
    }

    std::shared_ptr<TableView> tableWith(const std::shared_ptr<FieldRows>& rows)
    {
        auto table = TableView::create({ 0, 0, 320, 568 }, TableViewStyle::Plain);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->layoutIfNeeded();
        return table;
    }

    std::shared_ptr<Window> window;
};

TEST_F(TouchRoutingTest, ADisabledControlLeavesTheTapToTheRowBehindIt)
{
    auto rows = std::make_shared<FieldRows>();
    auto table = tableWith(rows);
    // On row 1's disabled field: the row is selected, the field does not edit.
    window->tap({ 60, 66 });
    EXPECT_EQ(rows->selected, (std::vector<IndexPath> { { 0, 1 } }));
    EXPECT_EQ(Responder::firstResponder(), nullptr);

    // An enabled field keeps its tap: it edits and the row is not selected.
    rows->fieldsEnabled = true;
    rows->selected.clear();
    table->reloadData();
    window->layoutIfNeeded();
    window->tap({ 60, 110 });
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<TextField>(Responder::firstResponder()));

    // A disabled button leaves the tap to a tap recogniser of the view around it, which
    // an enabled one keeps for itself.
    auto panel = View::create({ 0, 400, 320, 100 });
    int panelTaps = 0;
    auto tapRecognizer = TapGestureRecognizer::create();
    tapRecognizer->addAction([&](GestureRecognizer&) { ++panelTaps; });
    panel->addGestureRecognizer(tapRecognizer);
    auto button = Button::create(ButtonType::Custom, { 10, 10, 100, 40 });
    int pressed = 0;
    button->addAction([&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
    button->setEnabled(false);
    panel->addSubview(button);
    window->addSubview(panel);
    window->tap({ 50, 430 });
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(panelTaps, 1);
    button->setEnabled(true);
    window->tap({ 50, 430 });
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(panelTaps, 1);
}

TEST_F(TouchRoutingTest, ASliderKeepsItsDragFromTheSwipeAroundIt)
{
    // A screen's swipe back, and sliders on it: one on the screen, one in a scrolling list
    // (the video page's player sits in its table's header).
    int swipes = 0;
    auto screen = screenWithSwipeBack(swipes);
    auto list = ScrollView::create({ 0, 200, 320, 368 });
    list->setContentSize({ 320, 2000 });
    screen->addSubview(list);
    auto onScreen = Slider::create({ 40, 100, 240, 20 });
    auto inList = Slider::create({ 40, 20, 240, 20 });
    list->addSubview(inList);
    screen->addSubview(onScreen);
    auto range = RangeSlider::create({ 20, 100, 280, 30 });
    range->setMaximumValue(100);
    range->setUpperValue(100);
    list->addSubview(range);

    struct Case {
        const char* name;
        double seconds; // between moves
        int steps;
    };
    for (Case c : { Case { "fast", 0.005, 3 }, Case { "slow", 0.1, 20 } }) {
        for (const auto& slider : { onScreen, inList }) {
            SCOPED_TRACE(std::string(c.name) + (slider == inList ? " in the list" : " on the screen"));
            slider->setMaximumValue(100);
            slider->setValue(10);
            kit::Rect frame = slider->convertRectTo(slider->bounds(), nullptr);
            double knob = frame.x() + frame.width() * 0.1;
            stroke({ knob, frame.midY() }, { knob + 150, frame.midY() + 2 }, c.steps, c.seconds);
            EXPECT_EQ(swipes, 0) << "the knob's drag went to the swipe back";
            EXPECT_GT(slider->value(), 60);
            EXPECT_EQ(list->contentOffset().y, 0);
        }
        // The trim handles alike: the lower one dragged to the right.
        SCOPED_TRACE(c.name);
        range->setLowerValue(0);
        kit::Rect handle = range->convertRectTo(range->lowerHandleRect(), nullptr);
        Point lower { handle.midX(), handle.midY() };
        stroke(lower, { lower.x + 120, lower.y }, c.steps, c.seconds);
        EXPECT_EQ(swipes, 0) << "the handle's drag went to the swipe back";
        EXPECT_GT(range->lowerValue(), 30);
    }

    // Off the controls the same stroke goes back.
    stroke({ 40, 150 }, { 200, 152 });
    EXPECT_EQ(swipes, 1);
}

TEST_F(TouchRoutingTest, AScrollViewHoldsTheTouchDownBackUntilItKnowsTheFingerIsNotScrolling)
{
    // A horizontal strip of buttons that act as the finger lands, as a segment strip does.
    auto strip = ScrollView::create({ 0, 100, 320, 60 });
    strip->setContentSize({ 1000, 60 });
    window->addSubview(strip);
    std::vector<int> downs;
    for (int i = 0; i < 10; ++i) {
        auto button = Button::create(ButtonType::Custom, { i * 100.0, 0, 100, 60 });
        button->addAction([&downs, i](Control&) { downs.push_back(i); }, ControlEvent::TouchDown);
        strip->addSubview(button);
    }

    // Dragged sideways: the strip scrolls and no button goes down.
    stroke({ 250, 130 }, { 50, 130 }, 8, 0.01);
    EXPECT_GE(strip->contentOffset().x, 200);
    EXPECT_TRUE(downs.empty()) << "the drag pressed button " << downs.front();
    advance(1);
    strip->setContentOffset({ 0, 0 });

    // A quick tap reaches the button whole as the finger lifts.
    window->tap({ 250, 130 });
    EXPECT_EQ(downs, (std::vector<int> { 2 }));

    // A finger that rests presses after the moment; a scroll after that cancels it.
    downs.clear();
    window->touchDown({ 150, 130 });
    EXPECT_TRUE(downs.empty());
    advance(Window::kContentTouchDelay);
    EXPECT_EQ(downs, (std::vector<int> { 1 }));
    window->touchMove({ 130, 130 });
    window->touchMove({ 100, 130 });
    window->touchUp({ 100, 130 });
    EXPECT_GT(strip->contentOffset().x, 0) << "the press held the strip";

    // A stroke down the strip, which cannot scroll that way, moves the scroll view around it.
    auto page = ScrollView::create({ 0, 200, 320, 300 });
    page->setContentSize({ 320, 900 });
    window->addSubview(page);
    auto inner = ScrollView::create({ 0, 0, 320, 60 });
    inner->setContentSize({ 1000, 60 });
    page->addSubview(inner);
    stroke({ 100, 230 }, { 100, 130 }, 8, 0.01);
    EXPECT_GE(page->contentOffset().y, 100);
    EXPECT_EQ(inner->contentOffset().x, 0);
}

TEST_F(TouchRoutingTest, AScrollerThatCanFollowTheStrokeTakesItFromTheSwipeBackAroundIt)
{
    // A screen with its swipe back holds a paging panel of buttons (nine pages, as the
    // emoji panel), a strip whose content fits it, and a vertical list that holds a
    // horizontal strip (a photo wall in a table's header).
    int swipes = 0;
    auto screen = screenWithSwipeBack(swipes);
    auto panel = ScrollView::create({ 0, 352, 320, 216 });
    panel->setPagingEnabled(true);
    panel->setContentSize({ 9 * 320, 216 });
    int pressed = 0;
    for (int i = 0; i < 9 * 8; ++i) {
        auto key = Button::create(ButtonType::Custom, { (i % 8) * 40.0 + 320 * (i / 8), 60, 40, 45 });
        key->addAction([&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
        panel->addSubview(key);
    }
    screen->addSubview(panel);
    auto fitting = ScrollView::create({ 0, 60, 320, 40 });
    fitting->setContentSize({ 320, 40 });
    screen->addSubview(fitting);
    auto list = ScrollView::create({ 0, 110, 320, 230 });
    list->setContentSize({ 320, 1000 });
    screen->addSubview(list);
    auto wall = ScrollView::create({ 0, 0, 320, 65 });
    wall->setContentSize({ 900, 65 });
    list->addSubview(wall);
    const std::shared_ptr<ScrollView> none;

    struct Case {
        const char* name;
        std::shared_ptr<ScrollView> scroller; // where the finger goes, none for the screen
        double y; // in the scroller's content
        double startOffset;
        bool bounces;
        double along; // points to the right
        int steps;
        int swipes;
        std::optional<double> endOffset; // none: anywhere left of the start
    };
    const Case cases[] = {
        // The reported stroke, from a key: each step passes the swipe's distance and the
        // drag's at once.
        { "panel at page 4, 240 points in 8 steps", panel, 80, 3 * 320, true, 240, 8, 0, 2 * 320 },
        { "panel at page 4, 180 points in 8 steps", panel, 80, 3 * 320, true, 180, 8, 0, 2 * 320 },
        { "panel at page 4, one jump of 240 points", panel, 80, 3 * 320, true, 240, 1, 0, 2 * 320 },
        { "panel at the last page", panel, 80, 8 * 320, true, 240, 8, 0, 7 * 320 },
        // At its first page the panel still takes a stroke to the right and bounces back.
        { "panel at the first page", panel, 80, 0, true, 240, 8, 0, 0 },
        { "panel at the first page, not bouncing", panel, 80, 0, false, 240, 8, 0, 0 },
        { "photo wall in a vertical list", wall, 30, 580, true, 240, 8, 0, std::nullopt },
        // Where nothing scrolls to the side the swipe goes back.
        { "strip whose content fits", fitting, 20, 0, true, 240, 8, 1, 0 },
        { "vertical list below the wall", list, 150, 0, true, 240, 8, 1, 0 },
        { "screen", none, 20, 0, true, 240, 8, 1, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swipes = 0;
        pressed = 0;
        Point from { 40, c.y };
        if (c.scroller) {
            c.scroller->setBounces(c.bounces);
            c.scroller->setContentOffset({ c.startOffset, 0 });
            from = c.scroller->convertPointTo({ c.startOffset + 40, c.y }, nullptr);
        }
        stroke(from, { from.x + c.along, from.y + 1 }, c.steps, 0.04);
        advance(1);
        EXPECT_EQ(swipes, c.swipes);
        EXPECT_EQ(pressed, 0);
        if (!c.scroller)
            continue;
        if (c.endOffset) {
            EXPECT_EQ(c.scroller->contentOffset().x, *c.endOffset);
        } else {
            EXPECT_LT(c.scroller->contentOffset().x, c.startOffset);
        }
    }
}

TEST_F(TouchRoutingTest, APressOrAWheelThatComesWhileScreensChangeIsDroppedWhole)
{
    std::vector<std::string> log;
    auto screen = [&](const std::string& name) {
        auto controller = ViewController::create();
        controller->setView(PressProbe::create(&log, name));
        return controller;
    };
    struct Case {
        const char* name;
        // Starts an animated change from screen "a" (with "b" pushed below it for a pop)
        // and names the screen that shows once it ends.
        std::function<std::string(NavigationController&, ViewController& a, std::shared_ptr<ViewController> b)> start;
    };
    const Case cases[] = {
        { "push",
            [](NavigationController& nav, ViewController&, std::shared_ptr<ViewController> b) {
                nav.pushViewController(b, true);
                return "b";
            } },
        { "pop",
            [](NavigationController& nav, ViewController&, std::shared_ptr<ViewController> b) {
                nav.pushViewController(b, false);
                nav.popViewControllerAnimated(true);
                return "a";
            } },
        { "present",
            [](NavigationController&, ViewController& a, std::shared_ptr<ViewController> b) {
                a.presentViewController(b, true);
                return "b";
            } },
        { "dismiss",
            [](NavigationController&, ViewController& a, std::shared_ptr<ViewController> b) {
                a.presentViewController(b, false);
                b->dismissViewControllerAnimated(true);
                return "a";
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = screen("a");
        auto nav = NavigationController::create(a);
        window->addSubview(nav->view());
        nav->view()->setFrame(window->bounds());
        nav->beginAppearanceTransition(true, false);
        nav->endAppearanceTransition();
        advance(1);
        window->tap({ 160, 300 });
        ASSERT_EQ(log, (std::vector<std::string> { "a.began1", "a.ended1" }));
        log.clear();

        // The second press of a double click, 80 ms after the first, while the screens change.
        std::string shown = c.start(*nav, *a, screen("b"));
        advance(0.08);
        window->tap({ 160, 300 });
        // A turn of the wheel then would scroll a screen that is coming or going.
        window->scrollWheel({ 160, 300 }, 0, 40);
        // A press that began then and lifts after the change ended stays dropped.
        window->touchDown({ 160, 300 });
        advance(1);
        ASSERT_FALSE(ViewController::isTransitionUnderway());
        window->touchMove({ 170, 300 });
        window->touchUp({ 170, 300 });
        EXPECT_TRUE(log.empty()) << "a dropped press or wheel reached " << log.front();

        // Afterwards a tap reaches the screen shown, as a first tap.
        log.clear();
        window->tap({ 160, 300 });
        window->scrollWheel({ 160, 300 }, 0, 40);
        EXPECT_EQ(log, (std::vector<std::string> { shown + ".began1", shown + ".ended1", shown + ".wheel" }));
        log.clear();
        if (nav->presentedViewController())
            nav->dismissViewControllerAnimated(false);
        nav->view()->removeFromSuperview();
    }
}

TEST_F(TouchRoutingTest, ALeftSwipeFromARowsButtonOpensItsDeleteButton)
{
    auto rows = std::make_shared<FieldRows>();
    auto table = tableWith(rows);
    stroke({ 290, 66 }, { 180, 68 });
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 1 }));
    EXPECT_TRUE(rows->buttonTaps.empty());
    EXPECT_TRUE(rows->selected.empty());
}

TEST_F(TouchRoutingTest, AFieldGivesUpTheKeyboardWhenItsScreenIsNoLongerShown)
{
    auto makeField = [&](const std::shared_ptr<View>& in) {
        auto field = TextField::create({ 20, 100, 200, 30 });
        in->addSubview(field);
        return field;
    };
    struct Case {
        const char* name;
        std::function<void(View&)> leave;
    };
    for (const Case& c : { Case { "hidden", [](View& v) { v.setHidden(true); } },
             Case { "removed", [](View& v) { v.removeFromSuperview(); } } }) {
        SCOPED_TRACE(c.name);
        auto screen = View::create({ 0, 0, 320, 568 });
        window->addSubview(screen);
        auto box = View::create({ 0, 0, 320, 300 });
        screen->addSubview(box);
        auto field = makeField(box);
        window->tap({ 40, 115 });
        ASSERT_TRUE(field->isFirstResponder());
        window->insertText("ab");
        c.leave(*screen);
        EXPECT_FALSE(field->isFirstResponder());
        window->insertText("cd");
        window->pressReturn();
        EXPECT_EQ(field->text(), "ab");
        screen->removeFromSuperview();
    }

    // A push: the field of the screen below stops taking keys.
    auto first = ViewController::create();
    auto nav = NavigationController::create(first);
    window->addSubview(nav->view());
    nav->view()->setFrame(window->bounds());
    auto field = makeField(first->view());
    window->tap({ 40, 115 });
    ASSERT_TRUE(field->isFirstResponder());
    nav->pushViewController(ViewController::create(), false);
    window->insertText("x");
    EXPECT_EQ(field->text(), "");

    // A screen presented over it does the same.
    nav->popViewControllerAnimated(false);
    window->tap({ 40, 115 });
    ASSERT_TRUE(field->isFirstResponder());
    first->presentViewController(ViewController::create(), false);
    window->insertText("y");
    EXPECT_EQ(field->text(), "");
}

}
