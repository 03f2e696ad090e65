#include "UiTestSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ProgressBar.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/RangeSlider.h"
#include "kit/ui/SlideSwitch.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"
#include "support/ProgressStatusCheck.h"

#include <functional>
#include <string>
#include <vector>

using namespace kit;

namespace {

class ControlsTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
    }
    void record(Control& control, const std::string& name, unsigned events)
    {
        control.addAction([this, name](Control&) { log.push_back(name); }, events);
    }
    std::shared_ptr<Window> window;
    std::vector<std::string> log;
};

TEST_F(ControlsTest, SliderFollowsTheFingerWithinItsRange)
{
    auto slider = Slider::create({ 10, 100, 228, 30 });
    window->addSubview(slider);
    slider->setMaximumValue(100);
    slider->setValue(150);
    EXPECT_EQ(slider->value(), 100) << "clamped";
    slider->setValue(0);
    record(*slider, "down", ControlEvent::TouchDown);
    record(*slider, "changed", ControlEvent::ValueChanged);
    record(*slider, "up", ControlEvent::TouchUpInside);

    // The thumb is 28 wide: its middle runs from x 14 to 214 of the slider.
    window->touchDown({ 10 + 14 + 50, 115 });
    EXPECT_FLOAT_EQ(slider->value(), 25);
    window->touchMove({ 10 + 214, 115 });
    EXPECT_FLOAT_EQ(slider->value(), 100);
    window->touchMove({ 300, 115 });
    window->touchUp({ 300, 115 });
    EXPECT_EQ(log, (std::vector<std::string> { "down", "changed", "changed", "up" }));
}

TEST_F(ControlsTest, RangeSliderKeepsItsHandlesApartAndReportsTheEndAsUpOutside)
{
    auto range = RangeSlider::create({ 0, 200, 220, 30 });
    window->addSubview(range);
    range->setMaximumValue(20);
    range->setMinimumRange(0.1f);
    range->setUpperValue(20);
    range->setLowerHandleImage(Image::withColor(Color::black(), { 10, 30 }));
    range->setUpperHandleImage(Image::withColor(Color::black(), { 10, 30 }));
    record(*range, "down", ControlEvent::TouchDown);
    record(*range, "changed", ControlEvent::ValueChanged);
    record(*range, "up outside", ControlEvent::TouchUpOutside);
    record(*range, "up inside", ControlEvent::TouchUpInside);

    // 200 usable points for 20 seconds: 10 points a second; the lower handle sits left
    // of its value.
    EXPECT_EQ(range->lowerHandleRect(), Rect(0, 0, 10, 30));
    window->touchDown({ 5, 215 });
    window->touchMove({ 55, 215 });
    window->touchUp({ 55, 215 });
    EXPECT_FLOAT_EQ(range->lowerValue(), 5);
    EXPECT_EQ(log, (std::vector<std::string> { "down", "changed", "up outside" }));

    // The lower handle stops the minimum range below the upper one.
    range->setUpperValue(8);
    range->setLowerValue(10);
    EXPECT_FLOAT_EQ(range->lowerValue(), 7.9f);
    range->setUpperValue(1);
    EXPECT_FLOAT_EQ(range->upperValue(), 8.0f) << "the upper value cannot pass the lower one";
}

TEST_F(ControlsTest, SwitchesPageDotsSpinnerAndProgress)
{
    auto onOff = Switch::create({ 10, 10, 100, 100 });
    EXPECT_EQ(onOff->frame().size, zun::test::sz(51, 31)) << "the platform's size";
    window->addSubview(onOff);
    record(*onOff, "switched", ControlEvent::ValueChanged);
    window->tap({ 20, 20 });
    EXPECT_TRUE(onOff->isOn());
    onOff->setOn(false);
    EXPECT_EQ(log, (std::vector<std::string> { "switched" })) << "set in code sends nothing";

    log.clear();
    auto orientation = SlideSwitch::create({ 30, 100, 260, 30 }, "横屏", "竖屏");
    window->addSubview(orientation);
    record(*orientation, "slid", ControlEvent::ValueChanged);
    EXPECT_EQ(orientation->selectedIndex(), 0);
    window->tap({ 40, 110 });
    EXPECT_TRUE(log.empty()) << "already on the left";
    window->tap({ 250, 110 });
    EXPECT_EQ(orientation->selectedIndex(), 1);
    EXPECT_EQ(orientation->knobRect().x(), 130);
    EXPECT_EQ(log, (std::vector<std::string> { "slid" }));

    log.clear();
    auto dots = PageControl::create({ 0, 300, 320, 25 });
    dots->setPageIndicatorImage(Image::withColor(Color::white(0.5), { 8, 8 }));
    dots->setCurrentPageIndicatorImage(Image::withColor(Color::whiteColor(), { 8, 8 }));
    dots->setNumberOfPages(9);
    window->addSubview(dots);
    record(*dots, "page", ControlEvent::ValueChanged);
    window->tap({ 300, 310 });
    window->tap({ 300, 310 });
    window->tap({ 10, 310 });
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(log.size(), 3u);
    dots->setCurrentPage(40);
    EXPECT_EQ(dots->currentPage(), 8);
    EXPECT_EQ(dots->dotRect(1).x() - dots->dotRect(0).x(), 8 + PageControl::kDotSpacing);
    // A current dot of another size moves the dots after it; the row stays centred.
    dots->setCurrentPageIndicatorImage(Image::withColor(Color::whiteColor(), { 12, 10 }));
    dots->setCurrentPage(3);
    double step = 8 + PageControl::kDotSpacing;
    EXPECT_EQ(dots->sizeForNumberOfPages(9), zun::test::sz(8 * 8 + 12 + 8 * PageControl::kDotSpacing, 10));
    EXPECT_EQ(dots->dotRect(0).x(), 160 - (8 * 8 + 12 + 8 * PageControl::kDotSpacing) / 2);
    EXPECT_EQ(dots->dotRect(3).size, zun::test::sz(12, 10));
    EXPECT_EQ(dots->dotRect(4).x(), dots->dotRect(0).x() + 4 * step + 4);
    // Ten thousand pages are measured and drawn as quickly as nine.
    dots->setNumberOfPages(10000);
    EXPECT_EQ(dots->dotRect(9999).x() - dots->dotRect(0).x(), 9999 * step + 4);
    EXPECT_TRUE(dots->render());

    auto spinner = ActivityIndicator::create(ActivityIndicatorStyle::Gray);
    EXPECT_EQ(spinner->frame().size, zun::test::sz(20, 20));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge)->frame().size, zun::test::sz(37, 37));

    auto bar = ProgressBar::create({ 0, 0, 200, 2 });
    bar->setProgress(0.25f);
    EXPECT_EQ(bar->progressRect().width(), 50);
    bar->setProgress(7);
    EXPECT_EQ(bar->progress(), 1);
}

// A spinner turns a spoke every twelfth of a second while it animates where it can be seen,
// and asks for no work otherwise: stopped, hidden, out of the window, or under a superview
// that is hidden or faded out. Drawn again once it can be seen, it turns again.
TEST_F(ControlsTest, ASpinnerTurnsOnlyWhileItAnimatesWhereItCanBeSeen)
{
    auto holder = View::create({ 0, 0, 100, 100 });
    window->addSubview(holder);
    auto spinner = ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge, { 10, 10, 37, 37 });
    holder->addSubview(spinner);
    auto picture = [&] { return spinner->render(2)->pngData().value_or(std::vector<std::uint8_t> {}); };

    spinner->startAnimating();
    EXPECT_TRUE(spinner->isTurning());
    auto first = picture();
    ASSERT_FALSE(first.empty());
    advance(ActivityIndicator::kTurnInterval);
    EXPECT_EQ(spinner->phase(), 1);
    EXPECT_TRUE(picture() != first) << "the spinner looks different a spoke later";
    advance(1 - ActivityIndicator::kTurnInterval);
    EXPECT_EQ(spinner->phase(), 0) << "one turn a second";
    EXPECT_TRUE(picture() == first);

    struct Case {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    } cases[] = {
        { "stopped", [&] { spinner->stopAnimating(); }, [&] { spinner->startAnimating(); } },
        { "hidden", [&] { spinner->setHidden(true); }, [&] { spinner->setHidden(false); } },
        { "out of the window", [&] { holder->removeFromSuperview(); }, [&] { window->addSubview(holder); } },
        { "superview hidden", [&] { holder->setHidden(true); },
            [&] {
                holder->setHidden(false);
                (void)window->render(1);
            } },
        { "superview faded out", [&] { holder->setAlpha(0); },
            [&] {
                holder->setAlpha(1);
                (void)window->render(1);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        // A superview's change shows at the next turn at the latest.
        advance(ActivityIndicator::kTurnInterval);
        int phase = spinner->phase();
        EXPECT_FALSE(spinner->isTurning());
        EXPECT_FALSE(RunLoop::main().nextTimerDue().has_value());
        advance(1);
        EXPECT_EQ(spinner->phase(), phase);
        c.show();
        EXPECT_TRUE(spinner->isTurning());
        advance(ActivityIndicator::kTurnInterval);
        EXPECT_EQ(spinner->phase(), (phase + 1) % ActivityIndicator::kSpokes);
    }

    // A spinner that goes away with its window while it turns leaves no timer behind.
    EXPECT_TRUE(spinner->isTurning());
    holder.reset();
    spinner.reset();
    window.reset();
    advance(1);
    EXPECT_FALSE(RunLoop::main().nextTimerDue().has_value());
}

// The progress indicator's spinner turns while it spins, also when it is shown again while
// the last one fades out, and stops with its result or its end.
TEST_F(ControlsTest, TheProgressIndicatorSpinsWhileItIsShown)
{
    window->makeKeyAndVisible();
    auto picture = [&] { return window->render(1)->pngData().value_or(std::vector<std::uint8_t> {}); };
    auto turns = [&] {
        auto before = picture();
        advance(ActivityIndicator::kTurnInterval);
        return picture() != before;
    };
    ProgressHUD::showWithStatus("登录中...");
    EXPECT_TRUE(turns());
    EXPECT_TRUE(turns());
    ProgressHUD::dismiss();
    EXPECT_FALSE(turns());
    ProgressHUD::showWithStatus("个人资料上传中");
    EXPECT_TRUE(turns());
    ProgressHUD::showErrorWithStatus("登录失败");
    EXPECT_FALSE(turns());
    advance(ProgressHUD::kResultDisplayDuration + ProgressHUD::kFadeDuration);
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_FALSE(RunLoop::main().nextTimerDue().has_value());
}

// A status longer than the panel's line widens the panel up to a bound and wraps onto more
// lines, so that a whole error message shows; a short one keeps the panel's size, and one
// too long for the window is cut after the lines that fit, its panel still inside.
TEST_F(ControlsTest, TheProgressIndicatorShowsItsWholeStatusWithinTheWindow)
{
    window->makeKeyAndVisible();
    auto panelFrame = [] {
        auto panel = ProgressHUD::sharedView()->subviews().at(0);
        return panel->convertRectTo(panel->bounds(), nullptr);
    };
    struct Case {
        std::string status;
        bool error;
        double minWidth, maxWidth; // of the panel
        double minHeight, maxHeight;
    };
    const Case cases[] = {
        { "登录失败", true, 160, 160, 100, 100 },
        { "", false, 160, 160, 100, 100 },
        { "个性签名长度不能超过30个字符", true, 161, 280, 100, 130 },
        { "不能直接删除设置为头像的照片", true, 161, 280, 100, 130 },
        { "The quick brown fox jumps over the lazy dog and keeps on running far away", false, 161, 280, 101, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        if (c.error)
            ProgressHUD::showErrorWithStatus(c.status);
        else
            ProgressHUD::showWithStatus(c.status);
        EXPECT_TRUE(zun::test::progressStatusShownWhole(*window));
        Rect panel = panelFrame();
        EXPECT_GE(panel.width(), c.minWidth);
        EXPECT_LE(panel.width(), c.maxWidth);
        EXPECT_GE(panel.height(), c.minHeight);
        EXPECT_LE(panel.height(), c.maxHeight);
        EXPECT_DOUBLE_EQ(panel.midX(), 160);
    }

    // A text longer than the window has room for: the panel stays inside it.
    std::string endless;
    for (int i = 0; i < 200; ++i)
        endless += "视频不存在或已被禁用";
    ProgressHUD::showErrorWithStatus(endless);
    window->layoutIfNeeded();
    Rect panel = panelFrame();
    EXPECT_GE(panel.x(), 0);
    EXPECT_GE(panel.y(), 0);
    EXPECT_LE(panel.maxX(), 320);
    EXPECT_LE(panel.maxY(), 568);
    EXPECT_GT(panel.height(), 400) << "as many lines as fit";
    ProgressHUD::dismiss();
    advance(ProgressHUD::kFadeDuration);
}

TEST_F(ControlsTest, ImageViewAnimationRunsItsRepeatCount)
{
    std::vector<std::shared_ptr<Image>> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(Image::withColor(Color::white(i / 4.0), { 2, 2 }));
    auto still = Image::withColor(Color::black(), { 2, 2 });
    auto view = ImageView::create(still);
    view->setAnimationImages(frames);
    view->setAnimationDuration(1);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_EQ(view->displayedImage(), frames[0]);
    advance(0.25);
    EXPECT_EQ(view->displayedImage(), frames[1]);
    advance(1.0);
    EXPECT_EQ(view->displayedImage(), frames[1]);
    EXPECT_TRUE(view->isAnimating());
    advance(0.75);
    EXPECT_FALSE(view->isAnimating()) << "two passes of one second";
    EXPECT_EQ(view->displayedImage(), still);
}

}
