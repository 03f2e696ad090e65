/*
 * Checks the toast shown by TipView and by CustomTools::showTipViewWithText: where the label lies,
 * how it looks, and the timed pop, stay and fade it goes through. advance moves the fixture's
 * simulated clock. SetUp resets the shared application, creates two full-screen windows and makes
 * the second key, so the tests can see that the label lands in the first window. toasts() gathers
 * the labels among the first window's subviews, and the tests treat those as the toasts on screen.
 */
#include "Common/TipView.h"
#include "Common/CustomTools.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "support/Fixture.h"

using zun::CustomTools;
using zun::TipView;

namespace {

class TipViewTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        kit::Application::sharedApplication().reset();
        // The toast goes to the first window even when another one is key.
        first = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
        second = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
        second->makeKeyAndVisible();
    }

    std::vector<std::shared_ptr<kit::Label>> toasts() const
    {
        std::vector<std::shared_ptr<kit::Label>> labels;
        for (const auto& view : first->subviews())
            if (auto label = std::dynamic_pointer_cast<kit::Label>(view))
                labels.push_back(label);
        return labels;
    }

    // Reads the a entry of the view's transform, which for a pure scale is the scale factor.
    static double scaleOf(const kit::View& view) { return view.transform().a; }

    std::shared_ptr<kit::ApplicationWindow> first;
    std::shared_ptr<kit::ApplicationWindow> second;
};

TEST_F(TipViewTest, PopsInStaysASecondAndFadesAway)
{
    const std::string text = "关注成功";
    CustomTools::showTipViewWithText(text);
    auto labels = toasts();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_TRUE(second->subviews().empty());
    auto label = labels.front();

    // Centred near the bottom, 40 points wider than its text, 30 high.
    double width = kit::TextLayout::sizeWithFont(text, kit::Font::systemFont(16)).width;
    EXPECT_EQ(label->bounds().size, (kit::Size { width + 40, 30 }));
    // 160 and 568 assume a 320 by 568 point main screen: x is half the width, and 568 - 120 + 15
    // puts the label's top 120 points above the bottom, plus half its 30-point height.
    EXPECT_DOUBLE_EQ(label->center().x, 160);
    EXPECT_DOUBLE_EQ(label->center().y, 568 - 120 + 15);
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->textAlignment(), kit::TextAlignment::Center);
    EXPECT_EQ(label->cornerRadius(), 7);
    EXPECT_TRUE(label->clipsToBounds());
    EXPECT_DOUBLE_EQ(label->backgroundColor().alpha, 0.9);

    // The steps: 0.1 to 0.4 over 0.07 s, to 1.1 over 0.035 s, to 1.0 over 0.035 s.
    struct Step {
        double after;
        double scale;
        double alpha;
    } steps[] = {
        { 0, 0.4, 1 },
        { 0.069, 0.4, 1 },
        { 0.002, 1.1, 1 },
        { 0.035, 1.0, 1 },
        // The one-second stay, then the fade over 0.3 s: alpha goes to 0 at once, the label
        // goes when the fade ends.
        { 1.03, 1.0, 1 },
        { 0.006, 1.0, 0 },
    };
    for (const auto& step : steps) {
        advance(step.after);
        // Tags any failure with the clock time, so a failing row can be told apart from the
        // others.
        SCOPED_TRACE(clock().uptime());
        EXPECT_NEAR(scaleOf(*label), step.scale, 1e-9);
        EXPECT_EQ(label->alpha(), step.alpha);
        EXPECT_EQ(label->superview(), first);
    }
    // About 1.44 s after it appeared, it is gone.
    advance(1.435 - clock().uptime());
    EXPECT_EQ(label->superview(), first);
    advance(0.01);
    EXPECT_EQ(label->superview(), nullptr);
}

TEST_F(TipViewTest, TwoToastsLieAtOnePlaceAndEachLivesItsOwnTime)
{
    std::weak_ptr<TipView> firstTip;
    {
        // The TipView is made and shown inside an inner scope, so the test's own strong pointer
        // goes away and only the weak one tells whether something else keeps the toast alive.
        auto tip = TipView::create();
        firstTip = tip;
        tip->showTipWithText("复制成功");
    }
    EXPECT_FALSE(firstTip.expired()) << "the steps keep the toast alive";
    advance(0.5);
    CustomTools::showTipViewWithText("复制成功");
    auto labels = toasts();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->bounds(), labels[1]->bounds());
    EXPECT_EQ(labels[0]->center(), labels[1]->center());
    EXPECT_EQ(first->subviews().back(), labels[1]) << "the second lies over the first";

    // At 1.45 s the toast shown at 0 has ended and been freed, while the one shown at 0.5 s is
    // only 0.95 s old; another 0.5 s ends that one too.
    advance(0.95);
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_TRUE(firstTip.expired());
    advance(0.5);
    EXPECT_TRUE(toasts().empty());
}

TEST_F(TipViewTest, EmptyTextShowsNothing)
{
    CustomTools::showTipViewWithText("");
    EXPECT_TRUE(toasts().empty());
    // A running count of zero shows that empty text starts no animation at all, not only that it
    // adds no label.
    EXPECT_EQ(kit::Animation::runningCount(), 0u);
}

}
