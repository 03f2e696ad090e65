/*
 * Keeps one shared full-window overlay with a centred dark panel that shows a spinner, a
 * percentage, or a drawn check or cross above a wrapping status line. Each static show call goes
 * through present on the shared view. present bumps a generation counter, puts the overlay on the
 * key window, and blocks that window's touches while spinning; success and error schedule a hide
 * after kResultDisplayDuration. hide fades the overlay out and removes it only if no show came
 * during the fade, which the generation counter decides. reset drops the shared view and gives
 * back any blocked window.
 */
#include "kit/ui/ProgressHUD.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cairo.h>
#include <string>
#include <utility>

namespace kit {

namespace {
// The panel of a short status (or none); a longer one makes it wider, up to kMaxPanelWidth
// and never closer to the window's sides than kWindowMargin, and wraps onto more lines.
constexpr double kPanelWidth = 160;
constexpr double kMaxPanelWidth = 260;
constexpr double kWindowMargin = 20;
// The status starts below the spinner or the mark, inset from the panel's sides and bottom,
// and has the height of one line at least.
constexpr double kLabelTop = 64;
constexpr double kLabelInset = 8;
constexpr double kMinLabelHeight = 28;
// 64 + 28 + 8 = 100 points for a one-line status.
constexpr double kPanelHeight = kLabelTop + kMinLabelHeight + kLabelInset;
// The mark of a result stands in a square this wide above the status.
constexpr double kMarkSide = 34;
}

// The success check and the error cross, drawn as strokes so that they show whatever
// fonts the machine has.
class ProgressHUD::ResultMark : public View {
public:
    enum class Kind { None, Check, Cross };

    void setKind(Kind kind)
    {
        m_kind = kind;
        setNeedsDisplay();
    }
    [[nodiscard]] Kind kind() const { return m_kind; }

    void drawRect(GraphicsContext& context, Rect) override
    {
        if (m_kind == Kind::None)
            return;
        Rect b = bounds();
        // The mark fits the smaller side of its bounds and never exceeds 34 points.
        double side = std::min({ b.width(), b.height(), kMarkSide });
        double x = b.midX() - side / 2, y = b.midY() - side / 2;
        context.saveGState();
        cairo_set_line_cap(context.cairo(), CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(context.cairo(), CAIRO_LINE_JOIN_ROUND);
        context.setStrokeColor(Color::whiteColor());
        // Strokes an eighth of the side thick, 4.25 at 34 points.
        context.setLineWidth(side / 8);
        context.beginPath();
        if (m_kind == Kind::Check) {
            // The check's three points are fractions of the square, so it scales with the side.
            context.moveTo({ x + side * 0.12, y + side * 0.52 });
            context.lineTo({ x + side * 0.40, y + side * 0.80 });
            context.lineTo({ x + side * 0.88, y + side * 0.22 });
        } else {
            // The cross's arms stop 18% of the side short of each corner.
            double inset = side * 0.18;
            context.moveTo({ x + inset, y + inset });
            context.lineTo({ x + side - inset, y + side - inset });
            context.moveTo({ x + side - inset, y + inset });
            context.lineTo({ x + inset, y + side - inset });
        }
        context.strokePath();
        context.restoreGState();
    }

protected:
    friend class View;
    explicit ResultMark(Rect frame)
        : View(frame)
    {
        setBackgroundColor(Color::clear());
        setUserInteractionEnabled(false);
    }

private:
    Kind m_kind = Kind::None;
};

namespace {

std::shared_ptr<ProgressHUD>& sharedHUDSlot()
{
    static std::shared_ptr<ProgressHUD> view;
    return view;
}

}

std::shared_ptr<ProgressHUD> ProgressHUD::sharedView()
{
    auto& view = sharedHUDSlot();
    // Created on first use at the screen's bounds; present later resizes it to the key window.
    if (!view)
        view = View::make<ProgressHUD>(Screen::mainScreen().bounds());
    return view;
}

void ProgressHUD::reset()
{
    auto view = std::exchange(sharedHUDSlot(), nullptr);
    if (!view)
        return;
    // The timer is cancelled so that a pending hide does not run on the dropped view, and
    // block(false) gives the window its touches back.
    RunLoop::main().cancelTimer(view->m_hideTimer);
    view->block(false);
    view->removeFromSuperview();
}

ProgressHUD::ProgressHUD(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Touches pass through the indicator itself; blocking is the key window's switch.
    setUserInteractionEnabled(false);
    m_panel = View::create({ 0, 0, kPanelWidth, kPanelHeight });
    m_panel->setBackgroundColor(Color::white(0, 0.8));
    m_panel->setCornerRadius(14);
    m_label = Label::create({ kLabelInset, kLabelTop, kPanelWidth - 2 * kLabelInset, kMinLabelHeight });
    m_label->setTextColor(Color::whiteColor());
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setFont(Font::boldSystemFont(16));
    // An error message may be longer than a line: it wraps, and only a text too long for
    // the whole window is cut, after its last line that fits.
    m_label->setNumberOfLines(0);
    m_label->setBackgroundColor(Color::clear());
    m_panel->addSubview(m_label);
    // A 37-point spinner centred across the panel: (160 - 37) / 2 = 61.5.
    m_spinner = ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge, { (kPanelWidth - 37) / 2, 14, 37, 37 });
    m_panel->addSubview(m_spinner);
    // Holds the percentage text that showProgress sets.
    m_mark = Label::create({ 0, 10, kPanelWidth, 44 });
    m_mark->setTextColor(Color::whiteColor());
    m_mark->setTextAlignment(TextAlignment::Center);
    m_mark->setFont(Font::boldSystemFont(34));
    m_mark->setBackgroundColor(Color::clear());
    m_panel->addSubview(m_mark);
    m_resultMark = View::make<ResultMark>(Rect { 0, 10, kPanelWidth, 44 });
    m_panel->addSubview(m_resultMark);
}

void ProgressHUD::didCreate()
{
    View::didCreate();
    addSubview(m_panel);
}

void ProgressHUD::layoutSubviews()
{
    Rect b = bounds();
    // In a 320 by 480 window the panel may grow to 260 wide, and the label to 480 - 40 - 64 - 8 =
    // 368 high.
    double maxWidth = std::max(kPanelWidth, std::min(kMaxPanelWidth, b.width() - 2 * kWindowMargin));
    double maxLabelHeight = std::max(kMinLabelHeight, b.height() - 2 * kWindowMargin - kLabelTop - kLabelInset);
    Size text = m_label->sizeThatFits({ maxWidth - 2 * kLabelInset, 0 });
    // A short status keeps the panel at 160 by 100, centred at (80, 190) in that window.
    double width = std::clamp(text.width + 2 * kLabelInset, kPanelWidth, maxWidth);
    double labelHeight = std::clamp(text.height, kMinLabelHeight, maxLabelHeight);
    double height = kLabelTop + labelHeight + kLabelInset;
    m_panel->setFrame({ (b.width() - width) / 2, (b.height() - height) / 2, width, height });
    m_label->setFrame({ kLabelInset, kLabelTop, width - 2 * kLabelInset, labelHeight });
    m_spinner->setFrame({ (width - 37) / 2, 14, 37, 37 });
    m_mark->setFrame({ 0, 10, width, 44 });
    m_resultMark->setFrame({ 0, 10, width, 44 });
}

void ProgressHUD::block(bool on)
{
    if (on) {
        auto window = Window::keyWindow();
        // A different window blocked before gets its touches back first, so that this view blocks
        // no more than one window at a time.
        if (auto old = m_blockedWindow.lock(); old && old != window)
            old->setUserInteractionEnabled(true);
        if (window)
            window->setUserInteractionEnabled(false);
        m_blockedWindow = window;
    } else if (auto window = m_blockedWindow.lock()) {
        window->setUserInteractionEnabled(true);
        m_blockedWindow.reset();
    }
}

void ProgressHUD::present(ProgressHUDState state, const std::string& status)
{
    auto keep = self<ProgressHUD>();
    // The new generation voids earlier hide timers and fade completions, which compare it against
    // the one they captured.
    ++m_generation;
    RunLoop::main().cancelTimer(m_hideTimer);
    m_hideTimer = 0;
    m_state = state;
    m_label->setText(status);
    if (state == ProgressHUDState::Spinning)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    m_spinner->setHidden(state != ProgressHUDState::Spinning);
    // The percentage is cleared; showProgress sets it again after this call.
    m_mark->setText({});
    m_resultMark->setKind(state == ProgressHUDState::Success ? ResultMark::Kind::Check
            : state == ProgressHUDState::Error               ? ResultMark::Kind::Cross
                                                             : ResultMark::Kind::None);
    // Full opacity again, in case a fade was running.
    setAlpha(1);
    if (auto window = Window::keyWindow()) {
        setFrame(window->bounds());
        // Added through the strong reference, or brought in front of views added since the last
        // show.
        if (superview() != window)
            window->addSubview(keep);
        else
            window->bringSubviewToFront(this);
    }
    setNeedsLayout();
    // Only spinning blocks touches, and showProgress counts as spinning.
    block(state == ProgressHUDState::Spinning);
    if (state == ProgressHUDState::Success || state == ProgressHUDState::Error) {
        unsigned generation = m_generation;
        // The timer captures the generation, so a later show or hide makes it do nothing.
        m_hideTimer = RunLoop::main().schedule(kResultDisplayDuration, [keep, generation] {
            keep->m_hideTimer = 0;
            if (keep->m_generation == generation)
                keep->hide();
        });
    }
}

void ProgressHUD::hide()
{
    // State stays non-Hidden through the fade, so a second hide during it starts a new fade, and
    // only the later completion removes the view.
    if (m_state == ProgressHUDState::Hidden)
        return;
    auto keep = self<ProgressHUD>();
    // Touches come back at the start of the fade, not at its end.
    block(false);
    unsigned generation = ++m_generation;
    Animation::animateWithDuration(
        kFadeDuration, [keep] { keep->setAlpha(0); },
        [keep, generation](bool) {
            // A new show during the fade keeps the indicator up.
            if (keep->m_generation != generation)
                return;
            keep->m_state = ProgressHUDState::Hidden;
            keep->removeFromSuperview();
            // The notification is posted only once the overlay has left the window.
            NotificationCenter::defaultCenter().post(kDidDisappearNotification);
        });
}

void ProgressHUD::show()
{
    sharedView()->present(ProgressHUDState::Spinning, {});
}

void ProgressHUD::showWithStatus(const std::string& status)
{
    sharedView()->present(ProgressHUDState::Spinning, status);
}

void ProgressHUD::showProgress(float progress, const std::string& status)
{
    auto view = sharedView();
    // Goes in as Spinning, which blocks touches; the spinner is then swapped for the percentage.
    view->present(ProgressHUDState::Spinning, status);
    view->m_spinner->stopAnimating();
    view->m_spinner->setHidden(true);
    // The fraction is cut down to a whole percent: 0.456 shows 45%.
    int percent = static_cast<int>(std::clamp(progress, 0.f, 1.f) * 100);
    view->m_mark->setText(std::to_string(percent) + "%");
}

void ProgressHUD::showSuccessWithStatus(const std::string& status)
{
    sharedView()->present(ProgressHUDState::Success, status);
}

void ProgressHUD::showErrorWithStatus(const std::string& status)
{
    sharedView()->present(ProgressHUDState::Error, status);
}

void ProgressHUD::dismiss()
{
    auto view = sharedView();
    // The result timer is cancelled, so it does not start a second fade later.
    RunLoop::main().cancelTimer(view->m_hideTimer);
    view->m_hideTimer = 0;
    view->hide();
}

bool ProgressHUD::isVisible()
{
    // Still true during the fade-out; asking also creates the shared view when there is none.
    return sharedView()->m_state != ProgressHUDState::Hidden;
}

ProgressHUDState ProgressHUD::state()
{
    return sharedView()->m_state;
}

std::string ProgressHUD::status()
{
    return sharedView()->m_label->text();
}

}
