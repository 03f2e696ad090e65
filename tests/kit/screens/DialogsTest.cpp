/*
 * Checks alerts, action sheets, animations, the progress indicator and the keyboard through the
 * taps, notifications and clock a test can drive. The fixture shows a key window covering the main
 * screen. centreOf turns a view's bounds into window coordinates, so that window->tap lands on a
 * given button. Recorders implement each delegate and turn its callbacks into strings, which the
 * tests compare in order. Tests that observe the default notification center remove themselves at
 * the end so later tests do not reach their handlers.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animation.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/GrowingTextView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"
#include "support/Fixture.h"

#include <string>
#include <vector>

using namespace kit;

namespace {

class DialogsTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = ApplicationWindow::create(Screen::mainScreen().bounds());
        window->makeKeyAndVisible();
    }

    // The centre of a view in window coordinates, where a finger would tap it.
    static Point centreOf(const View& view)
    {
        // Passing nullptr as the target converts into window coordinates. For example, a 100 by 44
        // button at (10, 100) in the window gives the centre (60, 122).
        Rect r = view.convertRectTo(view.bounds(), nullptr);
        return { r.midX(), r.midY() };
    }

    std::shared_ptr<ApplicationWindow> window;
};

// Logs clicks as "clicked tag:index title" and dismissals as "dismissed index", so the relative
// order of the two callbacks is checked as well.
struct AlertRecorder : AlertViewDelegate {
    std::vector<std::string> calls;
    void clickedButtonAtIndex(AlertView& alert, long index) override
    {
        calls.push_back("clicked " + std::to_string(alert.tag()) + ":" + std::to_string(index) + " "
            + alert.buttonTitleAtIndex(index).value_or("?"));
    }
    void didDismissWithButtonIndex(AlertView&, long index) override
    {
        calls.push_back("dismissed " + std::to_string(index));
    }
};

TEST_F(DialogsTest, AlertButtonIndexReachesItsDelegate)
{
    auto recorder = std::make_shared<AlertRecorder>();
    {
        // The cancel title comes before the other titles, so cancel takes index 0 and the single
        // other button takes index 1.
        auto alert = AlertView::create("确定取消上传么？", std::nullopt, recorder, "取消", { "确定" });
        alert->setTag(598);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
        EXPECT_EQ(alert->numberOfButtons(), 2);
        alert->show();
    }
    // The shown alert keeps itself alive and takes the window's taps.
    auto shown = AlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u);
    // buttons()[1] is the other button. The delegate therefore sees index 1 with tag 598, followed
    // by the dismissal.
    window->tap(centreOf(*shown[0]->buttons()[1]));
    EXPECT_EQ(recorder->calls, std::vector<std::string>({ "clicked 598:1 确定", "dismissed 1" }));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(shown[0]->superview(), nullptr);

    // The cancel button is index 0; closing in code reports no click.
    recorder->calls.clear();
    // Here the cancel title is the first button, so tapping buttons()[0] reports index 0. The
    // untouched tag reads 0.
    auto alert = AlertView::create("温馨提示", "您还没有微信,是否下载安装?", recorder, "下载", { "取消" });
    alert->show();
    window->tap(centreOf(*alert->buttons()[0]));
    // With no cancel title, cancelButtonIndex is -1 and the other buttons start at index 0.
    auto other = AlertView::create(std::nullopt, "m", recorder, std::nullopt, { "a", "b", "c" });
    EXPECT_EQ(other->cancelButtonIndex(), -1);
    EXPECT_EQ(other->firstOtherButtonIndex(), 0);
    other->show();
    // Dismissing in code produces only the dismissal callback, here with index 2.
    other->dismissWithClickedButtonIndex(2, true);
    EXPECT_EQ(recorder->calls, std::vector<std::string>({ "clicked 0:0 下载", "dismissed 0", "dismissed 2" }));
}

TEST_F(DialogsTest, ActionSheetOrdersDestructiveOthersAndCancel)
{
    struct Recorder : ActionSheetDelegate {
        std::vector<std::string> clicked;
        void clickedButtonAtIndex(ActionSheet& sheet, long index) override
        {
            clicked.push_back(std::to_string(index) + " " + sheet.buttonTitleAtIndex(index).value_or("?"));
        }
    };
    auto recorder = std::make_shared<Recorder>();
    auto view = View::create(window->bounds());
    window->addSubview(view);

    // A destructive title is placed first, at index 0, and the cancel title follows at index 1.
    auto unfollow = ActionSheet::create("取消关注?", recorder, "取消", "取消关注");
    EXPECT_EQ(unfollow->destructiveButtonIndex(), 0);
    EXPECT_EQ(unfollow->cancelButtonIndex(), 1);
    // With no destructive title, the three other buttons take indices 0 to 2 and cancel comes
    // last, at 3.
    auto photo
        = ActionSheet::create(std::nullopt, recorder, "取消", std::nullopt, { "查看大图", "设为头像", "删除图片" });
    EXPECT_EQ(photo->cancelButtonIndex(), 3);
    EXPECT_EQ(photo->destructiveButtonIndex(), -1);
    EXPECT_EQ(photo->buttonTitleAtIndex(1), "设为头像");
    EXPECT_EQ(photo->buttonTitleAtIndex(9), std::nullopt);

    unfollow->showInView(view);
    EXPECT_TRUE(unfollow->isVisible());
    // The cancel button sits at the very bottom, the destructive one above it.
    auto& buttons = unfollow->buttons();
    // A larger y is lower on the screen, so the destructive button sits above cancel.
    EXPECT_LT(centreOf(*buttons[0]).y, centreOf(*buttons[1]).y);
    // Cancel's centre lies within 60 points of the bottom of the 568-point window.
    EXPECT_GT(centreOf(*buttons[1]).y, 568 - 60);
    // Each tap closes its sheet; by the end neither sheet is visible.
    window->tap(centreOf(*buttons[0]));
    photo->showInView(view);
    window->tap(centreOf(*photo->buttons()[3]));
    EXPECT_EQ(recorder->clicked, std::vector<std::string>({ "0 取消关注", "3 取消" }));
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
}

TEST_F(DialogsTest, AnimationCompletionWaitsForItsDurationOnTheManualClock)
{
    auto view = View::create({ 0, 0, 10, 10 });
    std::vector<std::string> done;
    // The first animation lasts 0.2 s with no delay. Its completion gets finished set to true,
    // which is logged as "a".
    Animation::animateWithDuration(
        0.2,
        [&] {
            view->setFrame({ 0, 100, 10, 10 });
        },
        [&](bool finished) { done.push_back(finished ? "a" : "a?"); });
    // The second animation waits 0.5 s and then runs for 0.3 s, so it ends at 0.8 s.
    Animation::animateWithDuration(
        0.3, 0.5, AnimationOption::CurveEaseOut, [&] { view->setAlpha(0); }, [&](bool) { done.push_back("b"); });
    // The end state is there at once.
    EXPECT_EQ(view->frame().origin.y, 100);
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(Animation::lastAnimation().curve, AnimationCurve::EaseOut);
    EXPECT_EQ(Animation::runningCount(), 2u);
    // 0.19 + 0.01 = 0.2, which reaches the first animation's end exactly.
    advance(0.19);
    EXPECT_TRUE(done.empty());
    advance(0.01);
    EXPECT_EQ(done, std::vector<std::string>({ "a" }));
    // The clock is now at 0.79 s, 0.01 short of the second end at 0.5 + 0.3 = 0.8.
    advance(0.59);
    EXPECT_EQ(done.size(), 1u) << "delay and duration together";
    advance(0.01);
    EXPECT_EQ(done, std::vector<std::string>({ "a", "b" }));

    // The begin/commit form, nested: each commit reports its own name when it stops.
    std::vector<std::string> stopped;
    // The outer block lasts 0.25 s and the inner block 0.1 s. Each block has its own stop handler,
    // which receives that block's name.
    Animation::beginAnimations("showKeyboard");
    Animation::setAnimationDuration(0.25);
    Animation::setAnimationCurve(AnimationCurve::EaseInOut);
    Animation::setAnimationDidStopHandler([&](const std::string& name, bool) { stopped.push_back(name); });
    Animation::beginAnimations("inner");
    Animation::setAnimationDuration(0.1);
    Animation::setAnimationDidStopHandler([&](const std::string& name, bool) { stopped.push_back(name); });
    Animation::commitAnimations();
    // Made after the inner commit, so this change belongs to the outer block only.
    view->setCenter({ 5, 5 });
    Animation::commitAnimations();
    EXPECT_EQ(view->center().x, 5);
    // The inner block stops at 0.1 s. The extra 0.15 s below reaches the outer block's 0.25 s.
    advance(0.1);
    EXPECT_EQ(stopped, std::vector<std::string>({ "inner" }));
    advance(0.15);
    EXPECT_EQ(stopped, std::vector<std::string>({ "inner", "showKeyboard" }));
    EXPECT_EQ(Animation::runningCount(), 0u);
}

TEST_F(DialogsTest, ProgressIndicatorBlocksTouchesWhileSpinning)
{
    auto button = Button::create(ButtonType::Custom, { 10, 100, 100, 44 });
    int taps = 0;
    // Counts the taps that reach the button. The point (50, 120) lies inside its frame, which
    // spans 10 to 110 across and 100 to 144 down.
    button->addAction([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    window->addSubview(button);
    int disappeared = 0;
    NotificationCenter::defaultCenter().addObserver(
        this, ProgressHUD::kDidDisappearNotification, [&](const Notification&) { ++disappeared; });

    // Shown with a status only, which is the spinning state.
    ProgressHUD::showWithStatus("音视频合成中");
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_EQ(ProgressHUD::status(), "音视频合成中");
    // The indicator's panel with its text is on the key window.
    auto hud = ProgressHUD::sharedView();
    EXPECT_EQ(hud->superview(), window);
    ASSERT_FALSE(hud->subviews().empty());
    EXPECT_FALSE(hud->subviews()[0]->isHidden());
    // The same point is tapped later, so only the indicator's state decides whether the tap gets
    // through.
    window->tap({ 50, 120 });
    EXPECT_EQ(taps, 0) << "no touch reaches a screen while the indicator spins";

    // The success state gives the touches back and hides itself after its display time,
    // then announces that it has disappeared.
    ProgressHUD::showSuccessWithStatus("");
    EXPECT_EQ(ProgressHUD::state(), ProgressHUDState::Success);
    window->tap({ 50, 120 });
    EXPECT_EQ(taps, 1);
    // When the display time ends the fade begins. The notification comes only after a further
    // kFadeDuration.
    advance(ProgressHUD::kResultDisplayDuration);
    EXPECT_EQ(disappeared, 0);
    advance(ProgressHUD::kFadeDuration);
    EXPECT_EQ(disappeared, 1);
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_EQ(ProgressHUD::sharedView()->superview(), nullptr);

    // Showing again during the error state's display cancels its hiding.
    ProgressHUD::showErrorWithStatus("视频保存失败!");
    advance(1);
    ProgressHUD::showWithStatus("个人资料上传中");
    advance(5);
    EXPECT_TRUE(ProgressHUD::isVisible());
    EXPECT_EQ(disappeared, 1);
    // While the indicator spins, the window itself refuses interaction.
    EXPECT_FALSE(window->isUserInteractionEnabled());
    ProgressHUD::dismiss();
    EXPECT_TRUE(window->isUserInteractionEnabled());
    advance(ProgressHUD::kFadeDuration);
    EXPECT_EQ(disappeared, 2);
    // A second dismiss, on an indicator that is already hidden.
    ProgressHUD::dismiss();
    advance(1);
    EXPECT_EQ(disappeared, 2) << "dismissing a hidden indicator announces nothing";
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(DialogsTest, TheResultMarksAreDrawnWithEveryTextOfTheIndicatorInItsGlyphs)
{
    struct Case {
        ProgressHUDState state;
        const char* status;
        // A point on the mark's strokes, in its square of 34 points above the status.
        double x, y;
    } cases[] = {
        { ProgressHUDState::Error, "密码错误", 0.5, 0.5 },
        { ProgressHUDState::Success, "保存成功", 0.4, 0.8 },
    };
    for (const Case& c : cases) {
        if (c.state == ProgressHUDState::Error)
            ProgressHUD::showErrorWithStatus(c.status);
        else
            ProgressHUD::showSuccessWithStatus(c.status);
        auto hud = ProgressHUD::sharedView();
        window->layoutIfNeeded();
        // No text of the indicator is drawn as a box of its code.
        std::vector<std::shared_ptr<View>> views { hud };
        int texts = 0;
        while (!views.empty()) {
            auto view = views.back();
            views.pop_back();
            for (const auto& sub : view->subviews())
                views.push_back(sub);
            auto label = std::dynamic_pointer_cast<Label>(view);
            // Hidden labels and empty labels are skipped, so only texts that are shown get
            // counted.
            if (!label || label->isHidden() || label->text().empty())
                continue;
            ++texts;
            EXPECT_EQ(TextLayout(label->text(), label->font(), 0).unknownGlyphCount(), 0)
                << c.status << ": \"" << label->text() << "\"";
        }
        // Exactly one shown text, the status, is expected for each case.
        EXPECT_EQ(texts, 1) << c.status;
        // The mark is drawn in white on the dark panel.
        auto image = window->render(1);
        ASSERT_TRUE(image);
        Rect panel = hud->subviews()[0]->convertRectTo(hud->subviews()[0]->bounds(), nullptr);
        // The square's left edge is 17 points left of the panel's centre, and its top is 15 points
        // below the panel's top. For example, x = 0.5 picks the panel's centre column.
        uint32_t pixel = image->pixelAt(int(panel.midX() - 17 + 34 * c.x), int(panel.y() + 15 + 34 * c.y));
        // Bits 8 to 15 hold one colour byte. A value above 0xC0 means a bright pixel, as white is.
        EXPECT_GT((pixel >> 8) & 0xFF, 0xC0u) << c.status;
        EXPECT_EQ(ProgressHUD::state(), c.state);
        // Dismisses and waits out the fade, so the next case starts from a hidden indicator.
        ProgressHUD::dismiss();
        advance(ProgressHUD::kFadeDuration);
    }
}

// A text input as text fields are: it takes first responder and tells the keyboard.
class FakeInput : public View {
public:
    // The constructor is private, so create is the only way to build one.
    static std::shared_ptr<FakeInput> create() { return std::shared_ptr<FakeInput>(new FakeInput()); }
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override
    {
        // Posts its notification only when the base call actually made it first responder.
        if (!View::becomeFirstResponder())
            return false;
        NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidBeginEditingNotification, this);
        return true;
    }
    bool resignFirstResponder() override
    {
        // Remembers whether it was first responder, so resigning while not first responder posts
        // no end-editing notification.
        bool was = isFirstResponder();
        if (!View::resignFirstResponder())
            return false;
        if (was)
            NotificationCenter::defaultCenter().post(Keyboard::kTextInputDidEndEditingNotification, this);
        return true;
    }

private:
    FakeInput()
        : View({ 0, 0, 100, 30 })
    {
    }
};

TEST_F(DialogsTest, KeyboardAnnouncesItselfOnFirstResponderChanges)
{
    auto& keyboard = Keyboard::shared();
    keyboard.reset();
    std::vector<std::string> notes;
    std::vector<Rect> ends;
    // Adds one observer per keyboard notification. name is captured by value because the loop
    // variable changes on each pass.
    for (auto* name : { Keyboard::kWillShowNotification, Keyboard::kDidShowNotification,
             Keyboard::kWillHideNotification, Keyboard::kDidHideNotification }) {
        NotificationCenter::defaultCenter().addObserver(this, name, [&, name](const Notification& note) {
            notes.emplace_back(name);
            // Every note must carry the end frame and the duration, because both are dereferenced
            // without a check.
            ends.push_back(*note.value<Rect>(Keyboard::kFrameEndUserInfoKey));
            EXPECT_EQ(*note.value<double>(Keyboard::kAnimationDurationUserInfoKey), Keyboard::kAnimationDuration);
            EXPECT_NE(note.value<AnimationCurve>(Keyboard::kAnimationCurveUserInfoKey), nullptr);
        });
    }
    auto first = FakeInput::create();
    auto second = FakeInput::create();
    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_EQ(notes, std::vector<std::string>({ Keyboard::kWillShowNotification }));
    // The keyboard is 216 points tall at the bottom of the window: y = 568 - 216 = 352, which
    // matches frame().
    EXPECT_EQ(ends.back(), Rect(0, 568 - 216, 320, 216));
    EXPECT_EQ(keyboard.frame(), Rect(0, 352, 320, 216));
    advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(notes.back(), Keyboard::kDidShowNotification);

    // Moving from one input to another keeps the keyboard up and announces it again.
    notes.clear();
    ASSERT_TRUE(second->becomeFirstResponder());
    // advance(0) runs the work due now. Moving between inputs gives another will-show, with no
    // hide in between.
    advance(0);
    EXPECT_EQ(notes, std::vector<std::string>({ Keyboard::kWillShowNotification }));
    EXPECT_TRUE(keyboard.isVisible());

    notes.clear();
    second->resignFirstResponder();
    advance(0);
    EXPECT_EQ(notes, std::vector<std::string>({ Keyboard::kWillHideNotification }));
    // The hiding end frame starts at y 568, just below the window.
    EXPECT_EQ(ends.back(), Rect(0, 568, 320, 216));
    // The keyboard's frame is empty at once, even though the hide animation is still running.
    EXPECT_TRUE(keyboard.frame().isEmpty());
    advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(notes.back(), Keyboard::kDidHideNotification);
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Raises and lowers the keyboard through TextField and GrowingTextView, checking only its
// visibility.
TEST_F(DialogsTest, RealTextInputsRaiseAndLowerTheKeyboard)
{
    auto& keyboard = Keyboard::shared();
    keyboard.reset();
    auto field = TextField::create({ 0, 0, 100, 30 });
    auto growing = GrowingTextView::create({ 0, 40, 100, 30 });
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(keyboard.isVisible());
    // Switching to another input during the show animation leaves the keyboard visible afterwards.
    ASSERT_TRUE(growing->becomeFirstResponder());
    advance(Keyboard::kAnimationDuration);
    EXPECT_TRUE(keyboard.isVisible());
    growing->resignFirstResponder();
    advance(Keyboard::kAnimationDuration);
    EXPECT_FALSE(keyboard.isVisible());
}

}
