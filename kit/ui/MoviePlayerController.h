#pragma once
// The movie player controller, in place of the phone's: plays a file URL or an http(s)
// address into its view (the picture aspect-fitted on black), with the sound through SDL2
// audio, and tells observers what happens with the phone's four notifications, always on
// the main thread. The decoding runs in kit/media's playback engine; this class keeps the
// states the app reads and drives the engine on a presentation timer, which runs while the
// presentation can change (playing, loading, seeking) and stops once a movie held still
// shows its picture. Main thread only.
//
// Tests that need the states without media script them (scriptPlaybackState and friends):
// the player then reports what it was told and answers play, pause, stop and seeks by
// changing its states as a real player would, without any content.

#include "kit/foundation/Error.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class Image;
class MoviePlayback;
struct MovieInfo;
class View;

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    enum PlaybackState : int {
        kPlaybackStopped = 0,
        kPlaybackPlaying = 1,
        kPlaybackPaused = 2,
        kPlaybackInterrupted = 3,
        kPlaybackSeekingForward = 4,
        kPlaybackSeekingBackward = 5,
    };
    // Load states are bits.
    enum LoadState : int { kLoadUnknown = 0, kLoadPlayable = 1, kLoadPlaythroughOK = 2, kLoadStalled = 4 };
    enum FinishReason : int { kFinishPlaybackEnded = 0, kFinishPlaybackError = 1, kFinishUserExited = 2 };
    enum ControlStyle : int { kControlStyleNone = 0, kControlStyleEmbedded = 1, kControlStyleFullscreen = 2 };
    enum ScalingMode : int { kScalingNone = 0, kScalingAspectFit = 1, kScalingAspectFill = 2, kScalingFill = 3 };

    static constexpr const char* kPlaybackStateDidChangeNotification
        = "MPMoviePlayerPlaybackStateDidChangeNotification";
    static constexpr const char* kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
    static constexpr const char* kDurationAvailableNotification = "MPMovieDurationAvailableNotification";
    static constexpr const char* kLoadStateDidChangeNotification = "MPMoviePlayerLoadStateDidChangeNotification";
    // The finish notification's user info: the reason (int) and, for an error, its text.
    static constexpr const char* kFinishReasonKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
    static constexpr const char* kErrorKey = "error";

    [[nodiscard]] static std::shared_ptr<MoviePlayerController> create();
    virtual ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    [[nodiscard]] const std::shared_ptr<View>& view() const { return m_view; }

    [[nodiscard]] const std::string& contentURL() const { return m_contentURL; }
    // A new address ends what plays now; loading starts with prepareToPlay or play.
    void setContentURL(const std::string& url);

    // Starts loading (reading the header and the first pictures) without playing.
    void prepareToPlay();
    virtual void play();
    virtual void pause();
    // Ends playback and releases the movie; the next play starts at the beginning.
    virtual void stop();

    [[nodiscard]] virtual int playbackState() const { return m_playbackState; }
    [[nodiscard]] virtual int loadState() const { return m_loadState; }
    // The movie's length in seconds: 0 until the header has been read.
    [[nodiscard]] virtual double duration() const { return m_duration; }
    [[nodiscard]] virtual double currentPlaybackTime() const;
    // Moves to the first picture at or after the time (clamped to the movie).
    virtual void setCurrentPlaybackTime(double seconds);

    [[nodiscard]] int controlStyle() const { return m_controlStyle; }
    void setControlStyle(int style) { m_controlStyle = style; }
    [[nodiscard]] int scalingMode() const { return m_scalingMode; }
    void setScalingMode(int mode);
    // The picture's size in pixels; zero until known.
    [[nodiscard]] Size naturalSize() const { return m_naturalSize; }

    // The picture shown now (none before the first).
    [[nodiscard]] std::shared_ptr<Image> currentFrame() const;
    // Pictures presented and pictures skipped because they came too late, since the content
    // was set.
    [[nodiscard]] std::int64_t framesShown() const;
    [[nodiscard]] std::int64_t framesDropped() const;
    // Why the last playback ended with an error.
    [[nodiscard]] const std::optional<Error>& lastError() const { return m_lastError; }

    // Scripted states for tests (see the top of this header).
    void scriptPlaybackState(int state);
    void scriptLoadState(int state);
    void scriptDuration(double seconds);
    void scriptFinish(int reason);
    [[nodiscard]] bool isScripted() const { return m_scripted; }

protected:
    MoviePlayerController();

private:
    void startPlayback(double startSeconds);
    void endPlayback();
    void tick();
    void opened(const MovieInfo& info);
    void failed(const Error& error);
    void finish(int reason, const std::optional<Error>& error);
    void setPlaybackState(int state);
    void setLoadState(int state);
    void startTimer();
    void stopTimer();

    std::shared_ptr<View> m_view;
    std::string m_contentURL;
    std::unique_ptr<MoviePlayback> m_playback;
    int m_playbackState = kPlaybackStopped;
    int m_loadState = kLoadUnknown;
    double m_duration = 0;
    double m_pendingTime = 0;
    int m_controlStyle = kControlStyleEmbedded;
    int m_scalingMode = kScalingAspectFit;
    Size m_naturalSize;
    bool m_ended = false;
    double m_starvingSince = -1;
    std::int64_t m_shownBefore = 0;
    std::int64_t m_droppedBefore = 0;
    std::optional<Error> m_lastError;
    TimerId m_timer = 0;
    bool m_scripted = false;
    double m_scriptedTime = 0;
};

}
