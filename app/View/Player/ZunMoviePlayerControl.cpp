/*
 * Builds a bottom bar, a loading overlay and player observers, then drives them from two sides.
 * The player's notifications update the play button, the state, the progress timer and the slider
 * range. The user's taps on the button, sliders and picture pause, seek, play or ask for a
 * rotation. In play mode (type 0) a main run-loop timer refreshes the seek slider and labels each
 * second while playing; in trim mode the labels follow the range ends. The player is locked afresh
 * in each handler.
 */
#include "View/Player/ZunMoviePlayerControl.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "View/Player/ZunMoviePlayerController.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/RangeSlider.h"
#include "kit/ui/Slider.h"

#include <cmath>
#include <cstdio>

namespace zun {

namespace {

// These are sizes in points: the bar is 30 high and each time label is 30 wide.
constexpr double kControlBarHeight = 30;
constexpr double kLabelWidth = 30;
constexpr double kIndicatorAnimation = 0.2;
constexpr double kProgressInterval = 1.0;
// This is the narrowest trim range the range slider allows, in the slider's units, which are
// seconds once its maximum is set to the duration.
constexpr float kMinimumTrimRange = 0.1f;

using Player = kit::MoviePlayerController;

}

std::shared_ptr<ZunMoviePlayerControl> ZunMoviePlayerControl::create(
    const std::shared_ptr<ZunMoviePlayerController>& moviePlayer, kit::Rect frame, int controlType)
{
    auto control = kit::View::make<ZunMoviePlayerControl>(frame, controlType);
    // The player is held weakly; the player holds this control strongly, so the two never keep
    // each other alive.
    control->m_moviePlayer = moviePlayer;
    control->setup();
    control->addNotifications();
    return control;
}

ZunMoviePlayerControl::ZunMoviePlayerControl(kit::Rect frame, int controlType)
    : kit::View(frame)
    , m_controlType(controlType)
{
    setBackgroundColor(kit::Color::clear());
}

ZunMoviePlayerControl::~ZunMoviePlayerControl()
{
    kit::log("ZunMoviePlayerControl dealloc");
    // The timer is cancelled and all four observers are dropped, so nothing calls into a control
    // being destroyed.
    stopDurationTimer();
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string ZunMoviePlayerControl::timeText(double seconds)
{
    char text[64];
    // Minutes are not capped at 59: 3725 seconds gives floor(62.08) = 62 and fmod = 5, so the text
    // reads "62:05".
    std::snprintf(text, sizeof text, "%02.0f:%02.0f", std::floor(seconds / 60), std::fmod(seconds, 60));
    return text;
}

void ZunMoviePlayerControl::setup()
{
    double width = frame().width();
    double height = frame().height();
    // self is the shared handle given as the target of every button and slider action.
    auto self = this->self<ZunMoviePlayerControl>();

    // The bar hugs the bottom edge; its flexible top margin and width keep it at the bottom,
    // spanning the width, when the control is resized.
    m_bottomBar = kit::View::create({ 0, height - kControlBarHeight, width, kControlBarHeight });
    m_bottomBar->setBackgroundColor(kit::Color::black().withAlpha(0.5));
    m_bottomBar->setAutoresizingMask(kit::View::FlexibleTopMargin | kit::View::FlexibleWidth);
    addSubview(m_bottomBar);

    m_playPauseButton = CustomTools::allocButtonWithImage(CustomTools::getLocalImageWithName("mp_pause"),
        CustomTools::getLocalImageWithName("mp_play"), self, &ZunMoviePlayerControl::playPauseButtonAction,
        kit::Point { 0, 0 });
    // Selected means not playing. playPauseButtonAction and moviePlaybackStateDidChange keep that
    // meaning, and nothing plays yet.
    m_playPauseButton->setSelected(true);
    m_bottomBar->addSubview(m_playPauseButton);

    m_timeElapsedLabel = CustomTools::allocLabelWithFrame(
        { m_playPauseButton->frame().maxX(), 0, kLabelWidth, kControlBarHeight }, 0, 10, "00:00", kit::Color::white(1));
    m_bottomBar->addSubview(m_timeElapsedLabel);

    double barWidth = m_bottomBar->frame().width();
    // The full-screen button starts 40 from the bar's right edge and keeps that distance on
    // resize.
    m_fullscreenButton = CustomTools::allocButtonWithImage(CustomTools::getLocalImageWithName("mp_fullscreen"), nullptr,
        self, &ZunMoviePlayerControl::fullScreen, kit::Point { barWidth - 40, 0 });
    m_fullscreenButton->setAutoresizingMask(kit::View::FlexibleLeftMargin);
    m_bottomBar->addSubview(m_fullscreenButton);

    m_timeRemainingLabel = CustomTools::allocLabelWithFrame(
        { m_fullscreenButton->frame().minX() - kLabelWidth, 0, kLabelWidth, kControlBarHeight }, 2, 10, "00:00",
        kit::Color::white(1));
    m_timeRemainingLabel->setAutoresizingMask(kit::View::FlexibleLeftMargin);
    m_bottomBar->addSubview(m_timeRemainingLabel);

    double sliderX = m_timeElapsedLabel->frame().maxX();
    // The slider fills the space between the elapsed label and the remaining label plus button.
    // With a 320 bar, a 30-wide play button and a 40-wide full-screen button, x = 60 and width =
    // 320 - 60 - 30 - 40 = 190.
    double sliderWidth
        = barWidth - sliderX - m_timeRemainingLabel->frame().width() - m_fullscreenButton->frame().width();

    // The seek slider is 10 high at y 10, centred in the 30-high bar.
    m_durationSlider = kit::Slider::create({ sliderX, 10, sliderWidth, 10 });
    m_durationSlider->setMaximumTrackTintColor(kit::Color::rgb255(143, 144, 143));
    m_durationSlider->setMinimumTrackTintColor(kit::Color::rgb255(255, 64, 48));
    // Touch down pauses, a value change updates the labels, and a touch up inside or outside
    // seeks.
    m_durationSlider->addTarget(self, &ZunMoviePlayerControl::durationSliderTouchBegan, kit::ControlEvent::TouchDown);
    m_durationSlider->addTarget(
        self, &ZunMoviePlayerControl::durationSliderValueChanged, kit::ControlEvent::ValueChanged);
    m_durationSlider->addTarget(self, &ZunMoviePlayerControl::durationSliderTouchEnded,
        kit::ControlEvent::TouchUpInside | kit::ControlEvent::TouchUpOutside);
    m_durationSlider->setAutoresizingMask(kit::View::FlexibleWidth);

    m_editSlider = kit::RangeSlider::create({ sliderX, 0, sliderWidth, kControlBarHeight });
    m_editSlider->setAutoresizingMask(kit::View::FlexibleWidth);
    // The range slider shares the three handlers, which branch on m_controlType.
    m_editSlider->addTarget(self, &ZunMoviePlayerControl::durationSliderTouchBegan, kit::ControlEvent::TouchDown);
    m_editSlider->addTarget(self, &ZunMoviePlayerControl::durationSliderValueChanged, kit::ControlEvent::ValueChanged);
    // The range slider reports the end of every drag as a touch up outside, and only that.
    m_editSlider->addTarget(self, &ZunMoviePlayerControl::durationSliderTouchEnded, kit::ControlEvent::TouchUpOutside);
    m_editSlider->setCornerRadius(5);
    m_editSlider->setClipsToBounds(true);
    m_editSlider->setLowerHandleImage(CustomTools::getLocalImageWithName("myecord_seek_front_thumb"));
    m_editSlider->setUpperHandleImage(CustomTools::getLocalImageWithName("myecord_seek_back_thumb"));
    m_editSlider->setTrackImage(ImageTools::imageWithColor(kit::Color::rgb255(241, 62, 44), { 9, 9 }));

    // Both sliders are built but only one goes into the bar. Any type other than 0 gets the range
    // slider, and the other slider still exists for code that reads it.
    if (m_controlType != 0)
        m_bottomBar->addSubview(m_editSlider);
    else
        m_bottomBar->addSubview(m_durationSlider);

    // The overlay and spinner are made now but added only by showLoadingIndicators. Both start
    // transparent, so the show fades them in.
    m_activityBackgroundView = kit::View::create(bounds());
    m_activityBackgroundView->setBackgroundColor(kit::Color::black());
    m_activityBackgroundView->setAlpha(0);
    m_activityIndicator = kit::ActivityIndicator::create(kit::ActivityIndicatorStyle::WhiteLarge);
    m_activityIndicator->setCenter(m_activityBackgroundView->center());
    m_activityIndicator->setAlpha(0);
    m_activityIndicator->setHidesWhenStopped(true);
}

void ZunMoviePlayerControl::addNotifications()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    auto self = this->self<ZunMoviePlayerControl>();
    // Each handler reads the player's current state rather than anything carried by the
    // notification.
    center.addObserver<ZunMoviePlayerControl>(self, Player::kPlaybackStateDidChangeNotification,
        [](ZunMoviePlayerControl& control, const kit::Notification&) { control.moviePlaybackStateDidChange(); });
    center.addObserver<ZunMoviePlayerControl>(self, Player::kPlaybackDidFinishNotification,
        [](ZunMoviePlayerControl& control, const kit::Notification&) { control.movieFinished(); });
    center.addObserver<ZunMoviePlayerControl>(self, Player::kDurationAvailableNotification,
        [](ZunMoviePlayerControl& control, const kit::Notification&) { control.movieDurationAvailable(); });
    center.addObserver<ZunMoviePlayerControl>(self, Player::kLoadStateDidChangeNotification,
        [](ZunMoviePlayerControl& control, const kit::Notification&) { control.movieLoadStateDidChange(); });
}

bool ZunMoviePlayerControl::isVideoEdited() const
{
    // The comparison is exact. After setDurationSliderMaxMinValues sets the upper value to the
    // maximum, an untouched range reads as not edited.
    return m_editSlider->lowerValue() != 0 || m_editSlider->upperValue() != m_editSlider->maximumValue();
}

double ZunMoviePlayerControl::getEditedVideoStartTime() const
{
    return m_editSlider->lowerValue();
}

double ZunMoviePlayerControl::getEditedVideoDuration() const
{
    // With the lower handle at 2.5 and the upper at 10, the trimmed part is 7.5 seconds long.
    return m_editSlider->upperValue() - m_editSlider->lowerValue();
}

void ZunMoviePlayerControl::setState(int state)
{
    // A repeated state is ignored, so a second kLoading neither adds the overlay again nor
    // restarts its fade.
    if (state == m_state)
        return;
    m_state = state;
    if (state == kReady)
        hideLoadingIndicators();
    else if (state == kLoading)
        showLoadingIndicators();
}

void ZunMoviePlayerControl::playPauseButtonAction()
{
    auto player = moviePlayer();
    if (!player)
        return;
    // This keeps the control alive while the player's calls run, in case they release its last
    // owner.
    auto keep = self<ZunMoviePlayerControl>();
    if (player->playbackState() == Player::kPlaybackPlaying)
        player->pause();
    else
        player->play();
    // The button follows the state read after the call, not the request, so a play that does not
    // start leaves it showing not playing.
    m_playPauseButton->setSelected(player->playbackState() != Player::kPlaybackPlaying);
}

void ZunMoviePlayerControl::fullScreen()
{
    auto player = moviePlayer();
    // Asks for portrait (1) to leave full screen and landscape left (3) to enter it; with no
    // player it asks for landscape left. The request is posted with no sender.
    int request = player && player->isfullScreen() ? 1 : 3;
    kit::NotificationCenter::defaultCenter().post(
        ZunMoviePlayerController::kForceRotateNotification, nullptr, { { "orientation", request } });
}

void ZunMoviePlayerControl::durationSliderTouchBegan()
{
    // Pausing sends a paused state change, which stops the progress timer, so the timer does not
    // move the slider under the finger.
    if (auto player = moviePlayer())
        player->pause();
}

void ZunMoviePlayerControl::durationSliderValueChanged()
{
    auto player = moviePlayer();
    // This previews the dragged position. At value 42.7 in a 100.3-second movie the labels read
    // "00:43" and "00:58" (floors 42 and 100, printed rounded). In trim mode both numbers are
    // ignored.
    double total = player ? std::floor(player->duration()) : 0;
    setTimeLabelValues(std::floor(m_durationSlider->value()), total);
}

void ZunMoviePlayerControl::durationSliderTouchEnded()
{
    auto player = moviePlayer();
    if (!player)
        return;
    auto keep = self<ZunMoviePlayerControl>();
    // Play mode seeks to the whole second and resumes. Trim mode only seeks to the lower handle
    // and stays paused at the start of the range.
    if (m_controlType == 0) {
        player->setCurrentPlaybackTime(std::floor(m_durationSlider->value()));
        player->play();
    } else {
        player->setCurrentPlaybackTime(std::floor(m_editSlider->lowerValue()));
    }
}

void ZunMoviePlayerControl::moviePlaybackStateDidChange()
{
    auto player = moviePlayer();
    if (!player)
        return;
    switch (player->playbackState()) {
    case Player::kPlaybackStopped:
    case Player::kPlaybackPaused:
        setState(kIdle);
        m_playPauseButton->setSelected(true);
        // The timer stops whenever playback stops or pauses, so the slider holds still.
        stopDurationTimer();
        break;
    case Player::kPlaybackPlaying:
        m_playPauseButton->setSelected(false);
        // Only play mode runs the timer; trim labels change only when a handle moves.
        if (m_controlType == 0)
            startDurationTimer();
        setState(kReady);
        break;
    case Player::kPlaybackInterrupted:
        // An interruption shows the loading overlay, and a later play or seek hides it.
        setState(kLoading);
        break;
    case Player::kPlaybackSeekingForward:
    case Player::kPlaybackSeekingBackward:
        setState(kReady);
        break;
    default:
        break;
    }
}

void ZunMoviePlayerControl::movieFinished()
{
    // The reason is not looked at: a playback error ends the same way as the end.
    m_playPauseButton->setSelected(true);
    stopDurationTimer();
    if (auto player = moviePlayer())
        player->setCurrentPlaybackTime(0);
    if (m_controlType == 0)
        monitorMoviePlayback();
    setState(kIdle);
}

void ZunMoviePlayerControl::movieDurationAvailable()
{
    // This runs once the player knows its duration, which the slider ranges need.
    setDurationSliderMaxMinValues();
}

void ZunMoviePlayerControl::movieLoadStateDidChange()
{
    auto player = moviePlayer();
    if (!player)
        return;
    int loadState = player->loadState();
    // Only a load state of exactly playable or exactly play-through OK means ready.
    if (loadState == Player::kLoadPlayable || loadState == Player::kLoadPlaythroughOK)
        setState(kReady);
}

void ZunMoviePlayerControl::startDurationTimer()
{
    // Stopping first means a second start replaces the timer rather than adding another.
    stopDurationTimer();
    std::weak_ptr<ZunMoviePlayerControl> weak = self<ZunMoviePlayerControl>();
    // The first fire comes after one second, then one every second. The block holds the control
    // weakly, so the timer alone does not keep it alive.
    m_durationTimer = kit::RunLoop::main().schedule(
        kProgressInterval,
        [weak] {
            if (auto control = weak.lock())
                control->monitorMoviePlayback();
        },
        kProgressInterval);
}

void ZunMoviePlayerControl::stopDurationTimer()
{
    if (m_durationTimer)
        kit::RunLoop::main().cancelTimer(m_durationTimer);
    // TimerId 0 stands for no timer, so repeated stops do nothing and durationTimer reports none.
    m_durationTimer = 0;
}

void ZunMoviePlayerControl::monitorMoviePlayback()
{
    auto player = moviePlayer();
    if (!player)
        return;
    // Both times are floored: 61.9 of 125.4 gives "01:01" elapsed and "01:04" remaining (125 -
    // 61).
    double current = std::floor(player->currentPlaybackTime());
    double total = std::floor(player->duration());
    setTimeLabelValues(current, total);
    m_durationSlider->setValue(static_cast<float>(current));
}

void ZunMoviePlayerControl::setDurationSliderMaxMinValues()
{
    auto player = moviePlayer();
    if (!player)
        return;
    // The duration is narrowed to float for the sliders.
    auto duration = static_cast<float>(player->duration());
    kit::log("duration = ", std::to_string(duration));
    m_durationSlider->setMinimumValue(0);
    m_durationSlider->setMaximumValue(duration);
    // For type 1 the range opens at full length, with lower 0 and upper at the duration. A
    // 12.34-second movie shows "00:12" as the end.
    if (m_controlType == 1) {
        m_editSlider->setMaximumValue(duration);
        m_editSlider->setMinimumValue(0);
        m_editSlider->setMinimumRange(kMinimumTrimRange);
        m_editSlider->setUpperValue(duration);
        m_timeRemainingLabel->setText(timeText(duration));
    }
}

void ZunMoviePlayerControl::setTimeLabelValues(double currentTime, double totalTime)
{
    // Play mode shows elapsed and remaining time. Other types ignore both arguments and show the
    // range's start and end.
    if (m_controlType == 0) {
        m_timeElapsedLabel->setText(timeText(currentTime));
        m_timeRemainingLabel->setText(timeText(totalTime - currentTime));
    } else {
        m_timeElapsedLabel->setText(timeText(m_editSlider->lowerValue()));
        m_timeRemainingLabel->setText(timeText(m_editSlider->upperValue()));
    }
}

void ZunMoviePlayerControl::showLoadingIndicators()
{
    // Both are added above every other subview, the bar included, then faded from transparent to
    // opaque over 0.2 seconds.
    addSubview(m_activityBackgroundView);
    addSubview(m_activityIndicator);
    m_activityIndicator->startAnimating();
    auto background = m_activityBackgroundView;
    auto indicator = m_activityIndicator;
    kit::Animation::animateWithDuration(kIndicatorAnimation, [background, indicator] {
        background->setAlpha(1);
        indicator->setAlpha(1);
    });
}

void ZunMoviePlayerControl::hideLoadingIndicators()
{
    // The fade blocks capture the two views directly; only the completion needs the control, and
    // it holds it weakly.
    auto background = m_activityBackgroundView;
    auto indicator = m_activityIndicator;
    std::weak_ptr<ZunMoviePlayerControl> weak = self<ZunMoviePlayerControl>();
    kit::Animation::animateWithDuration(
        kIndicatorAnimation, 0, 0,
        [background, indicator] {
            background->setAlpha(0);
            indicator->setAlpha(0);
        },
        [weak, background, indicator](bool) {
            // A show that came in the meantime keeps the indicator.
            auto control = weak.lock();
            if (!control || control->m_state == kLoading)
                return;
            background->removeFromSuperview();
            indicator->removeFromSuperview();
        });
}

void ZunMoviePlayerControl::touchesEnded(const kit::TouchSet&, const kit::Event*)
{
    // The touches are not passed on to the base view.
    playPauseButtonAction();
}

}
