/*
 * Checks the view tree's geometry and structure: autoresizing children when a parent's frame
 * changes, subview order and reparenting, ownership, coordinate conversion through bounds and
 * transforms, and layout and move callbacks. Parents hold children strongly and children point
 * back weakly, as the release checks show. Each test builds small trees of fresh views and
 * compares frames, tag orders or callback logs.
 */
#include "UiTestSupport.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <string>
#include <vector>

using namespace kit;
using zun::test::pt;
using zun::test::sz;

namespace {

class ViewTreeTest : public zun::test::Fixture { };

struct AutoresizingCase {
    const char* name;
    unsigned mask;
    Rect expected;
};

// A 100 x 50 child at (20, 10) in a 200 x 100 parent that grows to 300 x 150.
TEST_F(ViewTreeTest, AutoresizingMasksGiveTheExpectedFrames)
{
    using V = View;
    // The parent grows by 100 x 50; a lone flexible left margin takes all 100 points (20 + 100 =
    // 120), and a lone flexible top takes all 50 (10 + 50 = 60).
    const AutoresizingCase cases[] = {
        { "none", V::AutoresizingNone, { 20, 10, 100, 50 } },
        { "flexible width", V::FlexibleWidth, { 20, 10, 200, 50 } },
        { "flexible height", V::FlexibleHeight, { 20, 10, 100, 100 } },
        { "flexible left", V::FlexibleLeftMargin, { 120, 10, 100, 50 } },
        { "flexible top", V::FlexibleTopMargin, { 20, 60, 100, 50 } },
        { "flexible right", V::FlexibleRightMargin, { 20, 10, 100, 50 } },
        { "width and height", V::FlexibleWidth | V::FlexibleHeight, { 20, 10, 200, 100 } },
        // Left margin 20 and right margin 80 share 100 points in proportion.
        { "left and right", V::FlexibleLeftMargin | V::FlexibleRightMargin, { 40, 10, 100, 50 } },
        // Left 20, width 100, right 80: 10, 50 and 40 of the 100 points.
        { "all three horizontal", V::FlexibleLeftMargin | V::FlexibleWidth | V::FlexibleRightMargin,
            { 30, 10, 150, 50 } },
        // Top margin 10 and bottom margin 40 share 50 points in proportion.
        { "top and bottom", V::FlexibleTopMargin | V::FlexibleBottomMargin, { 20, 20, 100, 50 } },
    };
    for (const auto& c : cases) {
        // A fresh parent and child for each case, so one mask's result cannot affect the next.
        auto parent = View::create({ 0, 0, 200, 100 });
        auto child = View::create({ 20, 10, 100, 50 });
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({ 0, 0, 300, 150 });
        EXPECT_EQ(child->frame(), c.expected) << c.name;
    }
}

TEST_F(ViewTreeTest, AutoresizingFollowsShrinkingAndCanBeSwitchedOff)
{
    auto parent = View::create({ 0, 0, 320, 568 });
    auto table = View::create({ 0, 64, 320, 504 });
    table->setAutoresizingMask(View::FlexibleHeight);
    parent->addSubview(table);
    // Shrinking by 88 points takes the flexible height from 504 to 416; once autoresizing is off,
    // growing back leaves it at 416.
    parent->setFrame({ 0, 0, 320, 480 });
    EXPECT_EQ(table->frame(), Rect(0, 64, 320, 416));

    parent->setAutoresizesSubviews(false);
    parent->setFrame({ 0, 0, 320, 568 });
    EXPECT_EQ(table->frame(), Rect(0, 64, 320, 416));
}

TEST_F(ViewTreeTest, SubviewOrderAndTreeOperations)
{
    auto root = View::create({ 0, 0, 100, 100 });
    auto a = View::create(), b = View::create(), c = View::create(), d = View::create();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    d->setTag(4);
    root->addSubview(a);
    root->addSubview(b);
    // Index 1 puts c between a and b.
    root->insertSubview(c, 1);
    auto tags = [&] {
        std::vector<int> out;
        for (auto& v : root->subviews())
            out.push_back(v->tag());
        return out;
    };
    EXPECT_EQ(tags(), (std::vector<int> { 1, 3, 2 }));
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(tags(), (std::vector<int> { 3, 2, 1 }));
    root->sendSubviewToBack(a.get());
    EXPECT_EQ(tags(), (std::vector<int> { 1, 3, 2 }));
    // d goes directly above a, at index 1.
    root->insertSubviewAbove(d, a.get());
    EXPECT_EQ(tags(), (std::vector<int> { 1, 4, 3, 2 }));

    // Moving a view to another parent takes it out of the first.
    b->addSubview(d);
    EXPECT_EQ(tags(), (std::vector<int> { 1, 3, 2 }));
    EXPECT_EQ(d->superview(), b);
    EXPECT_EQ(root->viewWithTag(4), d);
    EXPECT_EQ(root->viewWithTag(99), nullptr);

    // A removed view that nobody else holds is released; its parent does not dangle.
    std::weak_ptr<View> weakD = d;
    d.reset();
    // After d.reset() root holds the only strong reference, so removing the view releases it.
    root->viewWithTag(4)->removeFromSuperview();
    EXPECT_TRUE(weakD.expired());
    EXPECT_EQ(root->viewWithTag(4), nullptr);

    // Children point back weakly: dropping the root leaves them without a superview.
    root.reset();
    EXPECT_EQ(a->superview(), nullptr);
}

TEST_F(ViewTreeTest, FrameBoundsCenterTransformAndConversions)
{
    auto window = Window::create({ 0, 0, 320, 568 });
    auto outer = View::create({ 10, 20, 200, 300 });
    auto inner = View::create({ 5, 5, 50, 40 });
    window->addSubview(outer);
    outer->addSubview(inner);

    // The center is the frame origin plus half the size: (5 + 25, 5 + 20).
    EXPECT_EQ(inner->center(), pt(30, 25));
    EXPECT_EQ(inner->bounds(), Rect(0, 0, 50, 40));
    // Window coordinates add each origin on the way up: (5 + 10, 5 + 20).
    EXPECT_EQ(inner->convertPointTo({ 0, 0 }, nullptr), pt(15, 25));
    EXPECT_EQ(inner->convertPointFrom({ 15, 25 }, window.get()), pt(0, 0));
    EXPECT_EQ(outer->convertRectFrom({ 1, 2, 3, 4 }, inner.get()), Rect(6, 7, 3, 4));

    // A scrolled parent (bounds origin moved) shifts its children up.
    outer->setBounds({ 0, 100, 200, 300 });
    // The bounds origin is subtracted: 25 - 100 = -75.
    EXPECT_EQ(inner->convertPointTo({ 0, 0 }, nullptr), pt(15, -75));

    // A transform scales about the center; the frame is the box around it.
    outer->setBounds({ 0, 0, 200, 300 });
    inner->setTransform(AffineTransform::scale(2, 2));
    // Scaled to 100 x 80 about the center (30, 25), the box starts at (30 - 50, 25 - 40).
    EXPECT_EQ(inner->frame(), Rect(-20, -15, 100, 80));
    EXPECT_EQ(inner->bounds().size, sz(50, 40));
    EXPECT_EQ(inner->convertPointTo({ 0, 0 }, outer.get()), pt(-20, -15));

    inner->setTransform(AffineTransform::identity());
    inner->setCenter({ 100, 100 });
    // Centre (100, 100) minus half of 50 x 40 gives origin (75, 80).
    EXPECT_EQ(inner->frame(), Rect(75, 80, 50, 40));
}

class Probe : public View {
public:
    static std::shared_ptr<Probe> create(Rect frame) { return std::shared_ptr<Probe>(new Probe(frame)); }
    std::vector<std::string> log;
    // sizeThatFits returns this regardless of the offered size, so sizeToFit keeps the origin and
    // takes 42 x 17.
    Size fitting { 42, 17 };
    void layoutSubviews() override { log.push_back("layout"); }
    Size sizeThatFits(Size) const override { return fitting; }

protected:
    using View::View;
    void didMoveToSuperview() override { log.push_back(superview() ? "super" : "nosuper"); }
    void didMoveToWindow() override { log.push_back(window() ? "window" : "nowindow"); }
};

TEST_F(ViewTreeTest, LayoutAndMoveCallbacksAndSizeToFit)
{
    auto window = Window::create({ 0, 0, 320, 568 });
    auto holder = View::create({ 0, 0, 100, 100 });
    auto probe = Probe::create({ 10, 10, 20, 20 });
    holder->addSubview(probe);
    window->addSubview(holder);
    window->layoutIfNeeded();
    // "super" comes when probe joins holder outside any window, "window" when holder joins the
    // window, and "layout" from layoutIfNeeded.
    EXPECT_EQ(probe->log, (std::vector<std::string> { "super", "window", "layout" }));

    probe->log.clear();
    window->layoutIfNeeded();
    EXPECT_TRUE(probe->log.empty()) << "no layout without a request";
    // A size change is expected to request layout again.
    probe->setFrame({ 10, 10, 30, 30 });
    window->layoutIfNeeded();
    EXPECT_EQ(probe->log, (std::vector<std::string> { "layout" }));

    probe->sizeToFit();
    EXPECT_EQ(probe->frame(), Rect(10, 10, 42, 17));

    probe->log.clear();
    holder->removeFromSuperview();
    // Removing holder first takes probe out of the window while it keeps its superview, so probe
    // logs "nowindow" then, on its own removal, only "nosuper".
    probe->removeFromSuperview();
    EXPECT_EQ(probe->log, (std::vector<std::string> { "nowindow", "nosuper" }));
}

}
