/*
 * Exercises touch delivery in a window: hit testing, how tap, swipe and long-press recognisers
 * take a touch from a view's own callbacks, which of two nested recognisers acts, and control
 * events with their targets. Each test builds views on the fixture's window and drives it with
 * tap, drag, touchDown, touchUp, touchCancel and advance. It then compares the ordered strings
 * that TouchProbe callbacks and Owner actions append to the shared log. Table-driven tests restore
 * their shared views at the top of each loop pass, because case setups change them.
 */
#include "UiTestSupport.h"
#include "kit/ui/Control.h"
#include "kit/ui/LongPressGestureRecognizer.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <string>
#include <vector>

using namespace kit;

namespace {

// A view that records the touch callbacks it gets.
class TouchProbe : public View {
public:
    // Builds the probe through the private inherited constructor, then sets the log pointer and
    // name; the log must outlive the probe, since every callback writes through it.
    static std::shared_ptr<TouchProbe> create(Rect frame, std::vector<std::string>* log, std::string name)
    {
        auto v = std::shared_ptr<TouchProbe>(new TouchProbe(frame));
        v->m_log = log;
        v->m_name = std::move(name);
        return v;
    }
    // Each callback appends the probe's name plus a phase, so a test can read which view got the
    // touch and in what order. The touch set and event are ignored, which is why a callback can be
    // called with an empty set and no event.
    void touchesBegan(const TouchSet&, const Event*) override { m_log->push_back(m_name + ".began"); }
    void touchesEnded(const TouchSet&, const Event*) override { m_log->push_back(m_name + ".ended"); }
    void touchesCancelled(const TouchSet&, const Event*) override { m_log->push_back(m_name + ".cancelled"); }

private:
    using View::View;
    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
};

// An owner of actions, held weakly by recognisers and controls.
struct Owner {
    std::vector<std::string>* log;
    std::string name;
    void tapped(GestureRecognizer& r)
    {
        // Logs the touch's x in window coordinates, truncated to int: a tap at (20, 20) on a view
        // framed at (10, 10) logs "owner.tap@20", not 10.
        log->push_back(name + ".tap@" + std::to_string(int(r.locationInView(nullptr).x)));
    }
    void swiped() { log->push_back(name + ".swipe"); }
    // The state goes into the log as its integer value, so tests build the expected strings with
    // std::to_string(int(GestureState::...)).
    void pressed(GestureRecognizer& r) { log->push_back(name + ".press" + std::to_string(int(r.state()))); }
    // Logs the control's tag, so tag 7 gives "owner.control7".
    void control(Control& c) { log->push_back(name + ".control" + std::to_string(c.tag())); }
};

class TouchTest : public zun::test::Fixture {
protected:
    // Each test gets a fresh 320 x 568 key window and an owner named "owner" that writes to this
    // fixture's log. This shared_ptr is owner's only strong reference, which the control test
    // relies on when it resets it.
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        window->makeKeyAndVisible();
        owner = std::make_shared<Owner>(Owner { &log, "owner" });
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Owner> owner;
    std::vector<std::string> log;
};

TEST_F(TouchTest, HitTestingFindsTheTopmostInteractiveVisibleView)
{
    auto panel = TouchProbe::create({ 0, 0, 320, 200 }, &log, "panel");
    auto left = TouchProbe::create({ 10, 10, 100, 100 }, &log, "left");
    auto cover = TouchProbe::create({ 50, 10, 100, 100 }, &log, "cover");
    window->addSubview(panel);
    panel->addSubview(left);
    panel->addSubview(cover);

    struct Case {
        const char* name;
        std::function<void()> setup;
        Point at;
        std::string expected;
    };
    const Case cases[] = {
        { "top sibling wins", [] {}, { 60, 20 }, "cover" },
        { "only the lower one there", [] {}, { 20, 20 }, "left" },
        { "hidden view is skipped", [&] { cover->setHidden(true); }, { 60, 20 }, "left" },
        { "non-interactive view is skipped", [&] { cover->setUserInteractionEnabled(false); }, { 60, 20 }, "left" },
        { "transparent view is skipped", [&] { cover->setAlpha(0); }, { 60, 20 }, "left" },
        { "outside the children", [] {}, { 300, 150 }, "panel" },
        // A child outside its parent's bounds cannot be hit there.
        { "outside the parent",
            [&] {
                // At (250, 150) the 100 x 100 cover spans y 150 to 250, while panel ends at y 200,
                // so (300, 220) lies in cover but outside panel and no probe is reported.
                cover->setFrame({ 250, 150, 100, 100 });
            },
            { 300, 220 }, "" },
        { "brought to front", [&] { panel->bringSubviewToFront(left.get()); }, { 60, 20 }, "left" },
    };
    for (const auto& c : cases) {
        // Puts cover back to visible, interactive, opaque and at its first frame, and left back
        // below cover, because earlier setups change these shared views and would otherwise leak
        // into later cases.
        cover->setHidden(false);
        cover->setUserInteractionEnabled(true);
        cover->setAlpha(1);
        cover->setFrame({ 50, 10, 100, 100 });
        panel->sendSubviewToBack(left.get());
        c.setup();
        // The point is in window coordinates; any hit other than the three probes maps to the
        // empty name.
        auto hit = window->hitTest(c.at, nullptr);
        std::string name;
        if (hit == left)
            name = "left";
        else if (hit == cover)
            name = "cover";
        else if (hit == panel)
            name = "panel";
        EXPECT_EQ(name, c.expected) << c.name;
    }
}

TEST_F(TouchTest, ARecognizerTakesTheTapBeforeTheViewsOwnHandling)
{
    auto head = TouchProbe::create({ 10, 10, 60, 60 }, &log, "head");
    window->addSubview(head);

    // Without a recogniser the view's own callbacks run.
    window->tap({ 20, 20 });
    EXPECT_EQ(log, (std::vector<std::string> { "head.began", "head.ended" }));

    log.clear();
    head->addGestureRecognizer(TapGestureRecognizer::create(owner, &Owner::tapped));
    window->tap({ 20, 20 });
    // With a recogniser, its action runs between began and the end, and the view gets cancelled
    // instead of ended.
    EXPECT_EQ(log, (std::vector<std::string> { "head.began", "owner.tap@20", "head.cancelled" }));

    // A recogniser that does not cancel lets the view see the end as well.
    log.clear();
    head->gestureRecognizers().front()->setCancelsTouchesInView(false);
    window->tap({ 20, 20 });
    EXPECT_EQ(log, (std::vector<std::string> { "head.began", "owner.tap@20", "head.ended" }));

    // A finger that wanders is no tap.
    log.clear();
    // 40 points of horizontal movement are expected to fail the tap, so the view gets its ordinary
    // began and ended.
    window->drag({ 20, 20 }, { 60, 20 });
    EXPECT_EQ(log, (std::vector<std::string> { "head.began", "head.ended" }));

    // The callbacks can be called directly, with no touches and no event.
    log.clear();
    head->touchesEnded({}, nullptr);
    EXPECT_EQ(log, (std::vector<std::string> { "head.ended" }));
}

TEST_F(TouchTest, SwipeDirectionsLongPressAndRemovalByKind)
{
    auto page = TouchProbe::create({ 0, 0, 320, 568 }, &log, "page");
    window->addSubview(page);
    auto right = SwipeGestureRecognizer::create(owner, &Owner::swiped);
    page->addGestureRecognizer(right);
    auto press = LongPressGestureRecognizer::create(owner, &Owner::pressed);
    page->addGestureRecognizer(press);

    // The swipe is created with no direction given; a 50-point leftward stroke is expected not to
    // trigger it, while a 100-point rightward one with 10 points of vertical drift does.
    window->drag({ 100, 300 }, { 50, 300 });
    EXPECT_EQ(log, (std::vector<std::string> { "page.began", "page.ended" })) << "a left stroke is no right swipe";

    log.clear();
    window->drag({ 50, 300 }, { 150, 310 });
    EXPECT_EQ(log, (std::vector<std::string> { "page.began", "owner.swipe", "page.cancelled" }));

    log.clear();
    // Up | Down replaces the rightward direction, so a 100-point upward stroke with 5 points of
    // sideways drift counts.
    right->setDirection(SwipeGestureRecognizer::Up | SwipeGestureRecognizer::Down);
    window->drag({ 50, 300 }, { 55, 200 });
    EXPECT_EQ(log, (std::vector<std::string> { "page.began", "owner.swipe", "page.cancelled" }));

    // Long press: nothing until the minimum duration has passed with the finger down.
    log.clear();
    window->touchDown({ 100, 100 });
    // 0.4 s is expected to fall short of the minimum duration and 0.6 s to pass it. Began is
    // reported while the finger is still down, the view is then cancelled, and Ended follows at
    // touchUp.
    advance(0.4);
    EXPECT_EQ(log, (std::vector<std::string> { "page.began" }));
    advance(0.2);
    window->touchUp({ 100, 100 });
    EXPECT_EQ(log,
        (std::vector<std::string> { "page.began", "owner.press" + std::to_string(int(GestureState::Began)),
            "page.cancelled", "owner.press" + std::to_string(int(GestureState::Ended)) }));

    // A short press is an ordinary touch.
    log.clear();
    window->touchDown({ 100, 100 });
    advance(0.2);
    window->touchUp({ 100, 100 });
    // The extra second after lifting checks that no delayed press fires once the finger is up.
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string> { "page.began", "page.ended" }));

    page->addGestureRecognizer(SwipeGestureRecognizer::create(owner, &Owner::swiped));
    // Removal by kind takes both swipe recognisers, the first one included, and leaves only the
    // long press; the removed recogniser then reports no view.
    page->removeGestureRecognizers(GestureKind::Swipe);
    ASSERT_EQ(page->gestureRecognizers().size(), 1u);
    EXPECT_EQ(page->gestureRecognizers().front(), press);
    EXPECT_EQ(right->view(), nullptr);
}

TEST_F(TouchTest, OneTouchRunsTheActionsOfOneRecognizerUnlessAPairIsDeclaredTogether)
{
    // A list with a tap (as a chat's table has while the keyboard is up) around a line of
    // text with a tap of its own.
    auto list = TouchProbe::create({ 0, 0, 320, 400 }, &log, "list");
    auto line = TouchProbe::create({ 20, 100, 200, 40 }, &log, "line");
    window->addSubview(list);
    list->addSubview(line);
    auto lineOwner = std::make_shared<Owner>(Owner { &log, "line" });
    auto listTap = TapGestureRecognizer::create(owner, &Owner::tapped);
    auto lineTap = TapGestureRecognizer::create(lineOwner, &Owner::tapped);
    list->addGestureRecognizer(listTap);
    line->addGestureRecognizer(lineTap);
    auto hold = LongPressGestureRecognizer::create(owner, &Owner::pressed);

    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void()> touch;
        std::vector<std::string> expected;
    };
    // Long-press states as integer strings, matching what Owner::pressed appends.
    const std::string began = std::to_string(int(GestureState::Began));
    const std::string ended = std::to_string(int(GestureState::Ended));
    const Case cases[] = {
        { "the innermost takes a tap", [] {},
            [&] {
                window->tap({ 50, 120 });
            },
            { "line.began", "line.tap@50", "line.cancelled" } },
        { "outside the line the list takes it", [] {},
            [&] {
                window->tap({ 50, 300 });
            },
            { "list.began", "owner.tap@50", "list.cancelled" } },
        { "a pair declared together both act, the innermost first",
            [&] {
                // The predicate answers true only for listTap, so only this pair may both act; the
                // list's action is expected after the line's view is cancelled.
                lineTap->setShouldRecognizeSimultaneously(
                    [&](GestureRecognizer&, GestureRecognizer& other) { return &other == listTap.get(); });
            },
            [&] {
                window->tap({ 50, 120 });
            },
            { "line.began", "line.tap@50", "line.cancelled", "owner.tap@50" } },
        // An action that turns its own recogniser off leaves the touch taken all the same.
        { "an action that turns its recogniser off",
            [&] { lineTap->addAction([](GestureRecognizer& r) { r.setEnabled(false); }); },
            [&] {
                window->tap({ 50, 120 });
            },
            { "line.began", "line.tap@50", "line.cancelled" } },
        // When an action runs, the touch is settled: the other recognisers have failed.
        { "the others have failed when the action runs",
            [&] {
                // Runs after lineOwner's target and records listTap's state at that moment.
                lineTap->addAction([&](GestureRecognizer&) {
                    log.push_back(listTap->state() == GestureState::Failed ? "list failed" : "list still possible");
                });
            },
            [&] {
                window->tap({ 50, 120 });
            },
            { "line.began", "line.tap@50", "list failed", "line.cancelled" } },
        // A press held on the line is the list's long press: the line's tap does not follow.
        { "a long press around takes a held finger", [&] { list->addGestureRecognizer(hold); },
            [&] {
                // The 0.6 s hold is on the line, which lies inside the list that carries hold.
                window->touchDown({ 50, 120 });
                advance(0.6);
                window->touchUp({ 50, 120 });
            },
            { "line.began", "owner.press" + began, "line.cancelled", "owner.press" + ended } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings lineTap back to lineOwner's target alone, enabled and with no simultaneity
        // predicate, and takes hold off the list, so one case's setup does not carry into the
        // next.
        lineTap->removeTarget(nullptr);
        lineTap->addTarget(lineOwner, &Owner::tapped);
        lineTap->setEnabled(true);
        lineTap->setShouldRecognizeSimultaneously(nullptr);
        list->removeGestureRecognizer(hold.get());
        c.setup();
        // Cleared after setup, so each expected log covers only that case's touch.
        log.clear();
        c.touch();
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(TouchTest, ControlEventsTargetsAndTheirRemoval)
{
    // A plain View, so the holder adds nothing to the log itself.
    auto holder = View::create({ 0, 0, 320, 300 });
    window->addSubview(holder);
    // A tap recogniser on the parent does not take a tap from a control.
    holder->addGestureRecognizer(TapGestureRecognizer::create(owner, &Owner::tapped));
    auto control = Control::create({ 100, 100, 80, 40 });
    control->setTag(7);
    holder->addSubview(control);

    auto other = std::make_shared<Owner>(Owner { &log, "other" });
    // other listens for two events and owner for one, so one tap yields other's touch-down, then
    // the up-inside targets in the order they were added.
    control->addTarget(owner, &Owner::control, ControlEvent::TouchUpInside);
    control->addTarget(other, &Owner::control, ControlEvent::TouchUpInside | ControlEvent::TouchDown);
    control->addAction([&](Control&) { log.push_back("outside"); }, ControlEvent::TouchUpOutside);
    control->addAction([&](Control&) { log.push_back("cancel"); }, ControlEvent::TouchCancel);

    window->touchDown({ 110, 110 });
    EXPECT_TRUE(control->isHighlighted());
    window->touchUp({ 110, 110 });
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_EQ(log, (std::vector<std::string> { "other.control7", "owner.control7", "other.control7" }));

    // Up more than 70 points outside the bounds is up outside; closer still counts inside.
    log.clear();
    // The control spans y 100 to 140, so y 200 is 60 points out and still counts as inside. At
    // (300, 290) the point is 120 points past the right edge at 180, so it counts as outside.
    window->drag({ 110, 110 }, { 110, 200 });
    EXPECT_EQ(log, (std::vector<std::string> { "other.control7", "owner.control7", "other.control7" }));
    log.clear();
    window->drag({ 110, 110 }, { 300, 290 });
    EXPECT_EQ(log, (std::vector<std::string> { "other.control7", "outside" }));

    log.clear();
    window->touchDown({ 110, 110 });
    // A cancel after touch-down fires the cancel action and neither up event.
    window->touchCancel();
    EXPECT_EQ(log, (std::vector<std::string> { "other.control7", "cancel" }));

    // Removing one target's up-inside keeps its touch-down; a dropped target is silent.
    log.clear();
    control->removeTarget(other.get(), ControlEvent::TouchUpInside);
    // Dropping the only strong reference to owner silences its control target and the holder
    // recogniser's target alike.
    owner.reset();
    window->tap({ 110, 110 });
    EXPECT_EQ(log, (std::vector<std::string> { "other.control7" }));

    // A disabled control acts on nothing.
    log.clear();
    control->setEnabled(false);
    window->tap({ 110, 110 });
    EXPECT_TRUE(log.empty());

    // Outside the control the parent's recogniser takes the tap.
    auto third = std::make_shared<Owner>(Owner { &log, "third" });
    // The holder recogniser's first target is gone, so only third logs the tap at x 10.
    holder->gestureRecognizers().front()->addTarget(third, &Owner::tapped);
    window->tap({ 10, 10 });
    EXPECT_EQ(log, (std::vector<std::string> { "third.tap@10" }));
}

}
