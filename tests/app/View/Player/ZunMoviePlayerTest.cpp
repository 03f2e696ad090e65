/*
 * Checks the movie player and its overlay control: the time texts, the bottom bar for each control
 * type, how playback and load states drive the play button, progress timer and activity indicator,
 * and what happens at the end or on an error. It also covers the seek and range sliders, taps on
 * the picture, the mobile-network warning, and full screen driven by the button and by device
 * turns, plus a run of a real recording. The player sits inside a header under a shown view
 * controller, and makePlayer replaces any earlier player and starts it paused. States come from
 * the controller's script calls, and time moves only through advance and settle on a manual clock,
 * except in the media test, which uses the real clock.
 */
#include "Common/Zun_Application.h"
#include "View/Player/ZunMoviePlayerControl.h"
#include "View/Player/ZunMoviePlayerController.h"
#include "support/MovieMaker.h"
#include "support/ScreenFixture.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/net/Reachability.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/RangeSlider.h"
#include "kit/ui/Slider.h"
#include "kit/ui/ViewController.h"

#include <cmath>
#include <numbers>

namespace zun::test {
namespace {

using Player = kit::MoviePlayerController;

// A player on a bare screen, the way the video page embeds it: a 320 x 240 view in a white
// 360-point header. Its states are scripted unless a test plays a real movie.
class ZunMoviePlayerTest : public ScreenFixture {
protected:
    // The header starts at y 64 and is 360 high, so the 240-high player inside it covers y 64 to
    // 304 on screen.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        root = kit::ViewController::create();
        showRoot(root);
        header = kit::View::create({ 0, 64, 320, 360 });
        root->view()->addSubview(header);
    }

    void TearDown() override
    {
        // The player is released first; the shared reachability monitor is then reset so its probe
        // does not carry over into the next test.
        player.reset();
        kit::Reachability::shared().reset();
        ScreenFixture::TearDown();
    }

    // The previous player's view is taken out first, so only the newest player sits in the header
    // and receives taps.
    std::shared_ptr<ZunMoviePlayerControl> makePlayer(int controlType, const std::string& url = "http://videos/1.mp4")
    {
        if (player)
            player->view()->removeFromSuperview();
        player = ZunMoviePlayerController::create({ 0, 0, 320, 240 }, header);
        header->addSubview(player->view());
        player->setContentURL(url, controlType);
        // Starting out paused is why the play button reads selected right after setup.
        player->scriptPlaybackState(Player::kPlaybackPaused);
        return player->control();
    }

    static void onMobileNetwork(bool mobile)
    {
        auto& monitor = kit::Reachability::shared();
        // The probe decides the answer; start and check make the monitor read it immediately
        // instead of waiting for a change.
        monitor.setProbe([mobile] { return mobile ? kit::Reachability::kViaWWAN : kit::Reachability::kViaWiFi; });
        monitor.start();
        monitor.check();
    }

    // The indicator counts as shown only while it is in the view hierarchy.
    [[nodiscard]] bool indicatorShown() const { return player->control()->activityIndicator()->superview() != nullptr; }

    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::View> header;
    std::shared_ptr<ZunMoviePlayerController> player;
};

TEST_F(ZunMoviePlayerTest, TimeTextsShowMinutesAndRoundedSeconds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Minutes do not wrap at 60, so 6000 s gives 100:00. Seconds are rounded with no carry, so
    // 59.6 gives 00:60 while 9.4 gives 00:09.
    for (auto c : { Case { 0, "00:00" }, Case { 75, "01:15" }, Case { 3600, "60:00" }, Case { 6000, "100:00" },
             Case { 59.6, "00:60" }, Case { 9.4, "00:09" } })
        EXPECT_EQ(ZunMoviePlayerControl::timeText(c.seconds), c.text) << c.seconds;
}

TEST_F(ZunMoviePlayerTest, TheBarHoldsItsControlsAndOneSliderOfTheType)
{
    for (int type : { 0, 1 }) {
        SCOPED_TRACE(type);
        auto control = makePlayer(type);
        EXPECT_EQ(control->frame(), kit::Rect(0, 0, 320, 240));
        // The bar is 30 high along the bottom: 240 - 30 = 210.
        EXPECT_EQ(control->bottomBar()->frame(), kit::Rect(0, 210, 320, 30));
        EXPECT_EQ(control->playPauseButton()->frame().origin, kit::Point(0, 0));
        EXPECT_TRUE(control->playPauseButton()->isSelected());
        double buttonRight = control->playPauseButton()->frame().maxX();
        EXPECT_EQ(control->timeElapsedLabel()->frame(), kit::Rect(buttonRight, 0, 30, 30));
        EXPECT_EQ(control->fullscreenButton()->frame().origin, kit::Point(280, 0));
        // The remaining label is 30 wide and ends where the fullscreen button starts, 280 - 30 =
        // 250.
        EXPECT_EQ(control->timeRemainingLabel()->frame(), kit::Rect(250, 0, 30, 30));
        EXPECT_EQ(control->timeElapsedLabel()->text(), "00:00");
        EXPECT_EQ(control->timeRemainingLabel()->text(), "00:00");
        // The slider width is what is left between the elapsed label's right edge and the
        // remaining label.
        double width = 320 - (buttonRight + 30) - 30 - control->fullscreenButton()->frame().width();
        // The plain slider is 10 high and centred in the 30-point bar, while the range slider
        // fills the bar's full height.
        EXPECT_EQ(control->durationSlider()->frame(), kit::Rect(buttonRight + 30, 10, width, 10));
        EXPECT_EQ(control->editSlider()->frame(), kit::Rect(buttonRight + 30, 0, width, 30));
        // Both sliders exist, but only the one matching the control type is in the bar.
        EXPECT_EQ(control->durationSlider()->superview() != nullptr, type == 0);
        EXPECT_EQ(control->editSlider()->superview() != nullptr, type == 1);
        EXPECT_FALSE(indicatorShown());

        // The bar follows the player's frame.
        player->setFrame({ 0, 0, 568, 320 });
        // At 568 x 320 the bar moves to 320 - 30 = 290, and the button keeps its distance from the
        // right edge: 568 - 528 = 320 - 280.
        EXPECT_EQ(control->bottomBar()->frame(), kit::Rect(0, 290, 568, 30));
        EXPECT_EQ(control->fullscreenButton()->frame().origin, kit::Point(528, 0));
        renderPNG();
    }
}

TEST_F(ZunMoviePlayerTest, PlaybackStatesDriveTheButtonTheTimerAndTheIndicator)
{
    struct Case {
        int from; // overlay state before
        int playback;
        int state;
        bool selected;
        bool timer;
    };
    // Expected states: playing gives 2 with the button unselected and the timer on; interrupted
    // gives 1; seeking gives 2 but keeps the button selected and starts no timer.
    const Case cases[] = {
        { 1, Player::kPlaybackStopped, 0, true, false },
        { 2, Player::kPlaybackPaused, 0, true, false },
        { 1, Player::kPlaybackPlaying, 2, false, true },
        { 2, Player::kPlaybackInterrupted, 1, true, false },
        { 1, Player::kPlaybackSeekingForward, 2, true, false },
        { 1, Player::kPlaybackSeekingBackward, 2, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playback);
        auto control = makePlayer(0);
        // Another state is scripted first so that the state under test arrives as a change; it is
        // paused, or stopped when stopped is the one being tested.
        player->scriptPlaybackState(
            c.playback == Player::kPlaybackStopped ? Player::kPlaybackPaused : Player::kPlaybackStopped);
        // The overlay's earlier state decides whether a stop or pause keeps the indicator.
        control->setState(c.from);
        settle();
        player->scriptPlaybackState(c.playback);
        settle();
        EXPECT_EQ(control->state(), c.state);
        EXPECT_EQ(control->playPauseButton()->isSelected(), c.selected);
        EXPECT_EQ(control->durationTimer() != 0, c.timer);
        // A stop or pause leaves an indicator that was shown in place.
        EXPECT_EQ(indicatorShown(), c.state == 1 || (c.state == 0 && c.from == 1));
    }
}

TEST_F(ZunMoviePlayerTest, OnlyAnExactLoadStateHidesTheIndicator)
{
    struct Case {
        int load;
        bool hidden;
    };
    // Load states are matched exactly: playable and playthrough each hide the indicator, but both
    // bits together do not.
    for (auto c : { Case { Player::kLoadPlayable, true }, Case { Player::kLoadPlaythroughOK, true },
             Case { Player::kLoadPlayable | Player::kLoadPlaythroughOK, false }, Case { Player::kLoadStalled, false },
             Case { Player::kLoadUnknown, false } }) {
        SCOPED_TRACE(c.load);
        makePlayer(0);
        // Being interrupted puts the overlay in state 1 with the indicator shown, which is the
        // starting point for each case.
        player->scriptPlaybackState(Player::kPlaybackInterrupted);
        settle();
        ASSERT_TRUE(indicatorShown());
        // A different load state is scripted first so the tested one is a change; when the tested
        // value is 0, the first one is stalled.
        player->scriptLoadState(c.load == 0 ? Player::kLoadStalled : 0);
        player->scriptLoadState(c.load);
        settle();
        EXPECT_EQ(indicatorShown(), !c.hidden);
        // Hiding the indicator moves the overlay to state 2; otherwise it stays in 1.
        EXPECT_EQ(player->control()->state(), c.hidden ? 2 : 1);
    }
}

TEST_F(ZunMoviePlayerTest, TheProgressTimerTicksOnceASecondAndNeverTwice)
{
    auto control = makePlayer(0);
    player->scriptDuration(95.4);
    player->scriptPlaybackState(Player::kPlaybackPlaying);
    // The timer id is nonzero only while a timer is scheduled.
    kit::TimerId first = control->durationTimer();
    ASSERT_NE(first, 0u);
    // Playing again after a seek or an interruption replaces the timer.
    player->scriptPlaybackState(Player::kPlaybackInterrupted);
    player->scriptPlaybackState(Player::kPlaybackPlaying);
    player->scriptPlaybackState(Player::kPlaybackSeekingForward);
    player->scriptPlaybackState(Player::kPlaybackPlaying);
    // Each return to playing cancels the old timer, so the first id is no longer scheduled and
    // only the current one is.
    EXPECT_FALSE(kit::RunLoop::main().isScheduled(first));
    EXPECT_TRUE(kit::RunLoop::main().isScheduled(control->durationTimer()));

    player->setCurrentPlaybackTime(61.7);
    // The first tick fires one second after playing starts, so at 0.99 s the label has not
    // changed.
    advance(0.99);
    EXPECT_EQ(control->timeElapsedLabel()->text(), "00:00");
    advance(0.02);
    // The elapsed time 61.7 is cut to 61 seconds, giving 01:01 rather than the 01:02 that rounding
    // would give; the slider shows the same 61.
    EXPECT_EQ(control->timeElapsedLabel()->text(), "01:01");
    EXPECT_EQ(control->timeRemainingLabel()->text(), "00:34");
    EXPECT_FLOAT_EQ(control->durationSlider()->value(), 61);
    EXPECT_FLOAT_EQ(control->durationSlider()->maximumValue(), 95.4f);

    // Pausing cancels the timer and sets its id to 0, so later time moves nothing on screen.
    player->pause();
    EXPECT_EQ(control->durationTimer(), 0u);
    player->setCurrentPlaybackTime(70);
    advance(3);
    EXPECT_EQ(control->timeElapsedLabel()->text(), "01:01") << "no progress while paused";
}

TEST_F(ZunMoviePlayerTest, TheEndOrAnErrorPutsTheOverlayBackAtTheStart)
{
    // Reaching the end and an error must both reset the overlay in the same way.
    for (int reason : { Player::kFinishPlaybackEnded, Player::kFinishPlaybackError }) {
        SCOPED_TRACE(reason);
        auto control = makePlayer(0);
        player->scriptDuration(30);
        player->scriptPlaybackState(Player::kPlaybackPlaying);
        player->setCurrentPlaybackTime(29.5);
        advance(1);
        player->scriptFinish(reason);
        EXPECT_TRUE(control->playPauseButton()->isSelected());
        EXPECT_EQ(control->durationTimer(), 0u);
        // The player is rewound to 0, and the remaining label shows the full 30 s.
        EXPECT_EQ(player->currentPlaybackTime(), 0);
        EXPECT_EQ(control->timeElapsedLabel()->text(), "00:00");
        EXPECT_EQ(control->timeRemainingLabel()->text(), "00:30");
        EXPECT_FLOAT_EQ(control->durationSlider()->value(), 0);
        EXPECT_EQ(control->state(), 0);
    }
}

TEST_F(ZunMoviePlayerTest, TheSeekSliderPausesFollowsTheThumbAndSeeksToTheSecondBelow)
{
    auto control = makePlayer(0);
    player->scriptDuration(100.8);
    player->scriptPlaybackState(Player::kPlaybackPlaying);
    auto slider = control->durationSlider();
    // Touching the slider pauses playback so the thumb can be dragged.
    slider->sendActionsForControlEvents(kit::ControlEvent::TouchDown);
    EXPECT_EQ(player->playbackState(), Player::kPlaybackPaused);
    slider->setValue(42.7f);
    slider->sendActionsForControlEvents(kit::ControlEvent::ValueChanged);
    // 42.7 shows as 42 s elapsed and 58 s remaining against 100.8, both whole seconds.
    EXPECT_EQ(control->timeElapsedLabel()->text(), "00:42");
    EXPECT_EQ(control->timeRemainingLabel()->text(), "00:58");
    // Lifting the finger inside or outside the slider seeks to the whole second 42 and resumes
    // playing, even after the pause just before.
    for (unsigned ending : { kit::ControlEvent::TouchUpInside, kit::ControlEvent::TouchUpOutside }) {
        player->pause();
        slider->sendActionsForControlEvents(ending);
        EXPECT_EQ(player->currentPlaybackTime(), 42);
        EXPECT_EQ(player->playbackState(), Player::kPlaybackPlaying);
    }
}

TEST_F(ZunMoviePlayerTest, TheRangeSliderChoosesTheTrimAndStaysPaused)
{
    auto control = makePlayer(1);
    player->scriptDuration(95.37);
    EXPECT_FALSE(player->isVideoEdited());
    EXPECT_EQ(player->getEditedVideoStartTime(), 0);
    // The edited duration starts as the full duration stored as a float, which is why the expected
    // value goes through float.
    EXPECT_EQ(player->getEditedVideoDuration(), double(float(95.37)));
    EXPECT_EQ(control->timeRemainingLabel()->text(), "01:35");

    player->scriptPlaybackState(Player::kPlaybackPlaying);
    // Trim mode plays without the progress timer.
    EXPECT_EQ(control->durationTimer(), 0u) << "trimming has no progress timer";
    auto range = control->editSlider();
    range->sendActionsForControlEvents(kit::ControlEvent::TouchDown);
    EXPECT_EQ(player->playbackState(), Player::kPlaybackPaused);
    range->setLowerValue(59.6f);
    range->setUpperValue(80.25f);
    range->sendActionsForControlEvents(kit::ControlEvent::ValueChanged);
    EXPECT_EQ(control->timeElapsedLabel()->text(), "00:60");
    EXPECT_EQ(control->timeRemainingLabel()->text(), "01:20");
    range->sendActionsForControlEvents(kit::ControlEvent::TouchUpOutside);
    // The seek goes to the whole second 59 below the lower handle, and the player stays paused.
    EXPECT_EQ(player->currentPlaybackTime(), 59);
    EXPECT_EQ(player->playbackState(), Player::kPlaybackPaused);

    EXPECT_TRUE(player->isVideoEdited());
    // The trim keeps the handles' float values: the start is 59.6 and the duration is upper minus
    // lower.
    EXPECT_EQ(player->getEditedVideoStartTime(), double(59.6f));
    EXPECT_EQ(player->getEditedVideoDuration(), double(80.25f - 59.6f));
    // The handles never come closer than a tenth of a second.
    range->setLowerValue(80.25f);
    // Moving the lower handle onto the upper one leaves a gap of 0.1.
    EXPECT_NEAR(range->upperValue() - range->lowerValue(), 0.1, 1e-4);

    // A second address keeps the first overlay and its type.
    player->setContentURL("http://videos/2.mp4", 0);
    // A second content address reuses the same overlay object, and the type 0 passed here is
    // ignored, leaving it at 1.
    EXPECT_EQ(player->control(), control);
    EXPECT_EQ(control->controlType(), 1);
}

TEST_F(ZunMoviePlayerTest, ATapOnThePictureTogglesPlayback)
{
    auto control = makePlayer(0);
    // The point (160, 164) lies inside the picture area; each tap toggles between play and pause.
    tap(kit::Point { 160, 64 + 100 });
    EXPECT_EQ(player->playbackState(), Player::kPlaybackPlaying);
    EXPECT_FALSE(control->playPauseButton()->isSelected());
    tap(kit::Point { 160, 64 + 100 });
    EXPECT_EQ(player->playbackState(), Player::kPlaybackPaused);
    EXPECT_TRUE(control->playPauseButton()->isSelected());
    tap(*control->playPauseButton());
    EXPECT_EQ(player->playbackState(), Player::kPlaybackPlaying);
}

TEST_F(ZunMoviePlayerTest, ANetworkVideoWarnsOnceOnAMobileNetwork)
{
    struct Case {
        const char* url;
        bool setting;
        bool mobile;
        bool warns;
    };
    // Only a network address, with the setting on and on a mobile network, warns; a file address,
    // the setting off, or Wi-Fi plays straight away.
    const Case cases[] = {
        { "http://videos/1.mp4", true, true, true },
        { "file:///videos/1.mp4", true, true, false },
        { "http://videos/1.mp4", false, true, false },
        { "http://videos/1.mp4", true, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.setting ? " on" : " off") + (c.mobile ? " mobile" : " wifi"));
        Zun_Application::sharedApplication().setUsePushUnWifi(c.setting);
        onMobileNetwork(c.mobile);
        auto control = makePlayer(0, c.url);
        // The button's action stands for the user asking to play.
        control->playPauseButtonAction();
        if (!c.warns) {
            EXPECT_EQ(player->playbackState(), Player::kPlaybackPlaying);
            EXPECT_FALSE(player->tip());
            continue;
        }
        EXPECT_EQ(player->playbackState(), Player::kPlaybackPaused);
        EXPECT_TRUE(control->playPauseButton()->isSelected());
        ASSERT_TRUE(player->tip());
        EXPECT_EQ(player->tip()->text(), ZunMoviePlayerController::kMobileNetworkWarning);
        // The tip runs across the player at y 120, the middle of its 240-point height.
        EXPECT_EQ(player->tip()->frame(), kit::Rect(0, 120, 320, 20));
        EXPECT_TRUE(findText(ZunMoviePlayerController::kMobileNetworkWarning));
        // The next request is the confirmation; later ones never warn again.
        control->playPauseButtonAction();
        EXPECT_EQ(player->playbackState(), Player::kPlaybackPlaying);
        EXPECT_FALSE(player->tip()->superview());
        player->pause();
        // A later pause and play within the same player does not warn again.
        player->play();
        EXPECT_EQ(player->playbackState(), Player::kPlaybackPlaying);
        EXPECT_FALSE(player->tip()->superview());
    }
    // Warned only once the network turns mobile.
    Zun_Application::sharedApplication().setUsePushUnWifi(true);
    onMobileNetwork(false);
    makePlayer(0);
    player->play();
    player->pause();
    onMobileNetwork(true);
    player->play();
    EXPECT_EQ(player->playbackState(), Player::kPlaybackPaused);
    EXPECT_TRUE(player->tip());
}

TEST_F(ZunMoviePlayerTest, TheFullScreenButtonAndTheDeviceTurnThePlayer)
{
    auto& device = kit::Device::currentDevice();
    auto windowBounds = window()->bounds();
    auto fullScreenButton
        = [&] { player->control()->fullscreenButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside); };

    // Unknown shape: nothing moves.
    makePlayer(0);
    player->beginGenerateDeviceOritation();
    fullScreenButton();
    device.setOrientation(kit::DeviceOrientation::LandscapeLeft);
    settle();
    EXPECT_FALSE(player->isfullScreen());
    EXPECT_EQ(player->view()->superview(), header);
    device.setOrientation(kit::DeviceOrientation::Portrait);

    // A portrait video ignores the device; the button toggles an unrotated full screen.
    player->setOrientation(0);
    device.setOrientation(kit::DeviceOrientation::LandscapeRight);
    settle();
    EXPECT_FALSE(player->isfullScreen());
    device.setOrientation(kit::DeviceOrientation::Portrait);
    fullScreenButton();
    EXPECT_TRUE(player->isfullScreen());
    EXPECT_EQ(player->view()->superview(), window());
    EXPECT_EQ(player->view()->frame(), kit::Rect(0, 0, 320, 568));
    EXPECT_TRUE(player->view()->transform().isIdentity());
    renderPNG("portrait-full-screen");
    fullScreenButton();
    EXPECT_FALSE(player->isfullScreen());
    EXPECT_EQ(player->view()->superview(), header);
    EXPECT_EQ(player->view()->frame(), kit::Rect(0, 0, 320, 240));

    // A landscape video turns with the device, over the black backdrop.
    player->setOrientation(1);
    player->beginGenerateDeviceOritation();
    struct Turn {
        kit::DeviceOrientation to;
        bool full;
        double angle;
    };
    // Upside-down and face-up leave the landscape-left turn of +π/2 in place; landscape right
    // turns to -π/2; portrait leaves full screen.
    for (auto turn : { Turn { kit::DeviceOrientation::LandscapeLeft, true, std::numbers::pi / 2 },
             Turn { kit::DeviceOrientation::PortraitUpsideDown, true, std::numbers::pi / 2 },
             Turn { kit::DeviceOrientation::FaceUp, true, std::numbers::pi / 2 },
             Turn { kit::DeviceOrientation::LandscapeRight, true, -std::numbers::pi / 2 },
             Turn { kit::DeviceOrientation::Portrait, false, 0 } }) {
        SCOPED_TRACE(int(turn.to));
        device.setOrientation(turn.to);
        settle();
        EXPECT_EQ(player->isfullScreen(), turn.full);
        EXPECT_EQ(player->view()->superview(), turn.full ? window() : header);
        EXPECT_EQ(player->bgView()->superview() != nullptr, turn.full);
        auto t = player->view()->transform();
        // The rotation angle is read back from the transform's a and b terms.
        EXPECT_NEAR(std::atan2(t.b, t.a), turn.angle, 1e-9);
        if (turn.full) {
            // Turned, the view is as wide as the window is high, and covers the window.
            EXPECT_EQ(player->view()->bounds().size, kit::Size(windowBounds.height(), windowBounds.width()));
            EXPECT_NEAR(player->view()->frame().width(), windowBounds.width(), 1e-6);
            EXPECT_NEAR(player->view()->frame().height(), windowBounds.height(), 1e-6);
            // The bar spans the rotated width, which is the window's height.
            EXPECT_EQ(player->control()->bottomBar()->frame().width(), windowBounds.height());
        } else {
            EXPECT_EQ(player->view()->frame(), kit::Rect(0, 0, 320, 240));
        }
    }
    // After the button, turning the device to landscape left counts as already done.
    fullScreenButton();
    settle();
    EXPECT_TRUE(player->isfullScreen());
    renderPNG("landscape-full-screen");
    device.setOrientation(kit::DeviceOrientation::LandscapeLeft);
    settle();
    // The button followed by the device turning to landscape left leaves the orientation at 3.
    EXPECT_EQ(player->currentOrientation(), 3);
    device.setOrientation(kit::DeviceOrientation::Portrait);
    settle();
    EXPECT_FALSE(player->isfullScreen());
    // After generation ends, device turns no longer change the player, and orientation
    // notifications are switched off.
    player->endGenerateDeviceOritation();
    device.setOrientation(kit::DeviceOrientation::LandscapeLeft);
    settle();
    EXPECT_FALSE(player->isfullScreen());
    EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
}

// A real recording played to its end in trim mode and in play mode.
class ZunMoviePlayerMediaTest : public ZunMoviePlayerTest {
protected:
    // This subclass drives the clock in real time so the movie actually plays.
    ZunMoviePlayerMediaTest() { m_useManualClock = false; }
};

TEST_F(ZunMoviePlayerMediaTest, ARecordingPlaysToTheEndAndTheOverlayGoesBackToTheStart)
{
    // The environment variables send SDL's audio output to /dev/null, so no sound device is
    // needed.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    // The recording's duration is checked below to be about 2.2 s.
    auto path = makeMovie(home() / "movies", "recording.mp4", { 180, 320, 2.2, 24, true });
    player = ZunMoviePlayerController::create({ 0, 0, 320, 240 }, header);
    header->addSubview(player->view());
    player->setContentURL("file://" + path.string(), 0);
    player->setOrientation(0);
    auto control = player->control();
    player->play();
    // The timer's first ticks show the elapsed and the remaining whole seconds.
    ASSERT_TRUE(runUntil([&] { return control->timeElapsedLabel()->text() != "00:00"; }));
    // The whole seconds are parsed after the mm: prefix, and the remaining label must equal 2
    // minus that value.
    int elapsed = std::stoi(control->timeElapsedLabel()->text().substr(3));
    EXPECT_EQ(control->timeRemainingLabel()->text(), ZunMoviePlayerControl::timeText(2 - elapsed));
    EXPECT_FLOAT_EQ(control->durationSlider()->maximumValue(), float(player->duration()));
    EXPECT_NEAR(player->duration(), 2.2, 0.1);
    EXPECT_FALSE(control->playPauseButton()->isSelected());
    // The button turning selected means playback has ended and the overlay went back to the start:
    // 00:00 elapsed, 00:02 remaining, no timer, and time 0.
    ASSERT_TRUE(runUntil([&] { return control->playPauseButton()->isSelected(); }));
    EXPECT_EQ(control->timeElapsedLabel()->text(), "00:00");
    EXPECT_EQ(control->timeRemainingLabel()->text(), "00:02");
    EXPECT_EQ(control->durationTimer(), 0u);
    EXPECT_EQ(player->currentPlaybackTime(), 0);
    renderPNG();
}

}
}
