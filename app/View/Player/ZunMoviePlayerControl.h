#pragma once
// The control overlay the movie player lays over its picture: a half-transparent bar along
// the bottom with a play/pause button, two time labels, one slider and a full-screen
// button, a loading indicator while playback is interrupted, and a one-second progress
// timer. Control type 0 plays with a seek slider (elapsed and remaining time); type 1 trims
// with a two-handle range slider whose ends the labels show and the video editor reads.
// It holds its player weakly and reads that player's state on each of the player's four
// notifications, from whichever player they come. Main thread only.

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit {
class ActivityIndicator;
class Button;
class Label;
class RangeSlider;
class Slider;
}

namespace zun {

class ZunMoviePlayerController;

class ZunMoviePlayerControl : public kit::View {
public:
    enum State : int { kIdle = 0, kLoading = 1, kReady = 2 };

    [[nodiscard]] static std::shared_ptr<ZunMoviePlayerControl> create(
        const std::shared_ptr<ZunMoviePlayerController>& moviePlayer, kit::Rect frame, int controlType);
    ~ZunMoviePlayerControl() override;

    // The time text of a number of seconds: minutes and seconds, each at least two digits,
    // the seconds rounded ("00:60" for 59.6) and no hours part.
    [[nodiscard]] static std::string timeText(double seconds);

    // Trim queries (control type 1): whether the range is narrower than the movie, where it
    // starts, and how long it is (subtracted in single precision, as the editor expects).
    [[nodiscard]] bool isVideoEdited() const;
    [[nodiscard]] double getEditedVideoStartTime() const;
    [[nodiscard]] double getEditedVideoDuration() const;

    [[nodiscard]] int state() const { return m_state; }
    // 1 shows the loading indicator, 2 hides it, 0 only records the value.
    void setState(int state);
    [[nodiscard]] int controlType() const { return m_controlType; }
    [[nodiscard]] std::shared_ptr<ZunMoviePlayerController> moviePlayer() const { return m_moviePlayer.lock(); }

    [[nodiscard]] const std::shared_ptr<kit::View>& bottomBar() const { return m_bottomBar; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& playPauseButton() const { return m_playPauseButton; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& fullscreenButton() const { return m_fullscreenButton; }
    [[nodiscard]] const std::shared_ptr<kit::Slider>& durationSlider() const { return m_durationSlider; }
    [[nodiscard]] const std::shared_ptr<kit::RangeSlider>& editSlider() const { return m_editSlider; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& timeElapsedLabel() const { return m_timeElapsedLabel; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& timeRemainingLabel() const { return m_timeRemainingLabel; }
    [[nodiscard]] const std::shared_ptr<kit::ActivityIndicator>& activityIndicator() const
    {
        return m_activityIndicator;
    }
    [[nodiscard]] const std::shared_ptr<kit::View>& activityBackgroundView() const { return m_activityBackgroundView; }
    // The progress timer while one runs, 0 otherwise.
    [[nodiscard]] kit::TimerId durationTimer() const { return m_durationTimer; }

    // What the controls do.
    void playPauseButtonAction();
    void fullScreen();
    void durationSliderTouchBegan();
    void durationSliderValueChanged();
    void durationSliderTouchEnded();

    // The player's notifications.
    void moviePlaybackStateDidChange();
    void movieFinished();
    void movieDurationAvailable();
    void movieLoadStateDidChange();

    // Progress.
    void startDurationTimer();
    void stopDurationTimer();
    void monitorMoviePlayback();
    void setDurationSliderMaxMinValues();
    void setTimeLabelValues(double currentTime, double totalTime);
    void showLoadingIndicators();
    void hideLoadingIndicators();

    // A touch that no control took toggles playback, so a tap on the picture pauses or plays.
    void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;

protected:
    friend class kit::View;
    ZunMoviePlayerControl(kit::Rect frame, int controlType);

private:
    void setup();
    void addNotifications();

    int m_state = kIdle;
    std::shared_ptr<kit::View> m_bottomBar;
    std::shared_ptr<kit::Button> m_playPauseButton;
    std::shared_ptr<kit::Button> m_fullscreenButton;
    std::shared_ptr<kit::Slider> m_durationSlider;
    std::shared_ptr<kit::RangeSlider> m_editSlider;
    std::shared_ptr<kit::Label> m_timeElapsedLabel;
    std::shared_ptr<kit::Label> m_timeRemainingLabel;
    std::shared_ptr<kit::ActivityIndicator> m_activityIndicator;
    std::shared_ptr<kit::View> m_activityBackgroundView;
    std::weak_ptr<ZunMoviePlayerController> m_moviePlayer;
    kit::TimerId m_durationTimer = 0;
    int m_controlType = 0;
};

}
