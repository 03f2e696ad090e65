/*
 * Drives a playback engine for one content address and turns what it reports into the controller's
 * playback and load states, posting a notification on each change. startPlayback opens the engine
 * with listener callbacks that reach the controller only through a weak reference; opened and
 * failed come back that way. A repeating main-loop timer calls tick, which takes the due picture
 * into the private view, raises the load state and detects the end, stalls and recovery.
 * endPlayback folds the engine's frame counts and position into the controller before releasing
 * it, so both outlive each engine. After any script call, play, pause, stop and seeks only change
 * the states.
 */
#include "kit/ui/MoviePlayerController.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/media/MoviePlayback.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kit {

namespace {

// Often enough for a 60-frame movie; the engine decides which picture is due.
constexpr double kTickInterval = 0.01;
// A run-dry shorter than this (a picture decoded a moment late) is not an interruption.
constexpr double kStallGrace = 0.15;

// Monotonic seconds for timing a run-dry, so changes to the wall clock cannot make a stall look
// shorter or longer.
double playerSteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The player's view: black, with the current picture drawn as the scaling mode says.
class MoviePlayerView final : public View {
public:
    void setPicture(std::shared_ptr<Image> picture)
    {
        m_picture = std::move(picture);
        setNeedsDisplay();
    }
    [[nodiscard]] const std::shared_ptr<Image>& picture() const { return m_picture; }
    void setScalingMode(int mode)
    {
        m_scalingMode = mode;
        setNeedsDisplay();
    }

    void setPictureTransform(const AffineTransform& transform)
    {
        m_transform = transform;
        setNeedsDisplay();
    }

    // The bounds are filled black first, so the bars left by aspect-fit and the whole view before
    // the first picture are black.
    void drawRect(GraphicsContext& context, Rect) override
    {
        Rect b = bounds();
        context.setFillColor(Color::black());
        context.fillRect(b);
        if (!m_picture)
            return;
        if (!m_transform.isIdentity()) {
            drawTurned(context, b);
            return;
        }
        // Any mode other than aspect fill and fill, kScalingNone included, draws aspect-fitted.
        switch (m_scalingMode) {
        case MoviePlayerController::kScalingAspectFill:
            context.drawImageAspectFill(*m_picture, b);
            break;
        case MoviePlayerController::kScalingFill:
            context.drawImage(*m_picture, b);
            break;
        default:
            context.drawImageAspectFit(*m_picture, b);
            break;
        }
    }

protected:
    friend class View;
    explicit MoviePlayerView(Rect frame)
        : View(frame)
    {
    }

private:
    // A picture stored turned is drawn turned back, scaled as the mode says by the size it
    // shows at.
    void drawTurned(GraphicsContext& context, Rect b)
    {
        // The shown size is the natural size through the transform's linear part: a quarter turn
        // (a=0, b=1, c=-1, d=0) of 1920x1080 gives |0*1920 - 1080| by |1920 + 0|, so 1080x1920.
        const auto& t = m_transform;
        Size natural = m_picture->size();
        Size shown { std::abs(t.a * natural.width + t.c * natural.height),
            std::abs(t.b * natural.width + t.d * natural.height) };
        // A degenerate transform gives a zero size, and the scales below divide by it.
        if (shown.width <= 0 || shown.height <= 0)
            return;
        Rect target = b;
        if (m_scalingMode == MoviePlayerController::kScalingAspectFill)
            target = GraphicsContext::aspectFillRect(shown, b);
        else if (m_scalingMode != MoviePlayerController::kScalingFill)
            target = GraphicsContext::aspectFitRect(shown, b);
        // The scales are per axis because fill mode may stretch the picture unevenly.
        double sx = target.width() / shown.width;
        double sy = target.height() / shown.height;
        context.saveGState();
        context.clipToRect(b);
        // Composed in this order, the picture, centred on the origin, is first turned by the
        // transform, then scaled to the target, then moved to the target's centre.
        context.translate(target.midX(), target.midY());
        context.scale(sx, sy);
        context.concat(t);
        context.drawImage(*m_picture, { -natural.width / 2, -natural.height / 2, natural.width, natural.height });
        context.restoreGState();
    }

    std::shared_ptr<Image> m_picture;
    int m_scalingMode = MoviePlayerController::kScalingAspectFit;
    AffineTransform m_transform;
};

// Valid only for m_view, which the constructor always makes as a MoviePlayerView.
MoviePlayerView& pictureView(const std::shared_ptr<View>& view)
{
    return static_cast<MoviePlayerView&>(*view);
}

}

std::shared_ptr<MoviePlayerController> MoviePlayerController::create()
{
    // The constructor is protected, so create builds the shared ownership that weak_from_this in
    // the callbacks and timer depends on.
    return std::shared_ptr<MoviePlayerController>(new MoviePlayerController());
}

MoviePlayerController::MoviePlayerController()
    : m_view(View::make<MoviePlayerView>(Rect {}))
{
    m_view->setBackgroundColor(Color::black());
}

MoviePlayerController::~MoviePlayerController()
{
    stopTimer();
    m_playback.reset();
}

void MoviePlayerController::setContentURL(const std::string& url)
{
    // Posting notifications runs observers that may drop the controller; keep holds it until the
    // method returns.
    auto keep = weak_from_this().lock();
    // endPlayback saves the old engine's counts and position, which the lines after it clear, so
    // everything starts over for the new address.
    endPlayback();
    m_contentURL = url;
    m_pendingTime = 0;
    m_duration = 0;
    m_naturalSize = {};
    m_ended = false;
    m_lastError.reset();
    m_shownBefore = 0;
    m_droppedBefore = 0;
    pictureView(m_view).setPicture(nullptr);
    setLoadState(kLoadUnknown);
    setPlaybackState(kPlaybackStopped);
}

void MoviePlayerController::prepareToPlay()
{
    // A time set before loading is where the engine starts.
    if (m_scripted || m_playback || m_contentURL.empty())
        return;
    startPlayback(m_pendingTime);
}

void MoviePlayerController::play()
{
    auto keep = weak_from_this().lock();
    if (m_scripted) {
        setPlaybackState(kPlaybackPlaying);
        return;
    }
    if (m_contentURL.empty())
        return;
    // A failed open leaves m_playback null; the failure arrives on a later turn of the loop.
    if (!m_playback)
        startPlayback(m_pendingTime);
    if (!m_playback)
        return;
    if (m_ended) {
        // Playing again after the end starts over, as the phone's player does.
        m_ended = false;
        m_playback->seek(0);
    }
    // A run-dry from before the pause must not count toward the stall grace.
    m_starvingSince = -1;
    m_playback->setRunning(true);
    startTimer();
    setPlaybackState(kPlaybackPlaying);
}

void MoviePlayerController::pause()
{
    auto keep = weak_from_this().lock();
    if (m_scripted) {
        setPlaybackState(kPlaybackPaused);
        return;
    }
    // Pausing while stopped or already paused does nothing; from interrupted it pauses the engine
    // and reports paused.
    if (!m_playback || m_playbackState == kPlaybackStopped || m_playbackState == kPlaybackPaused)
        return;
    m_playback->setRunning(false);
    setPlaybackState(kPlaybackPaused);
}

void MoviePlayerController::stop()
{
    auto keep = weak_from_this().lock();
    if (m_scripted) {
        setPlaybackState(kPlaybackStopped);
        return;
    }
    endPlayback();
    // endPlayback left the position in m_pendingTime; clearing it makes the next play start at
    // zero.
    m_pendingTime = 0;
    m_ended = false;
    setPlaybackState(kPlaybackStopped);
}

double MoviePlayerController::currentPlaybackTime() const
{
    if (m_scripted)
        return m_scriptedTime;
    // Without an engine, the time is the one the next startPlayback will use.
    return m_playback ? m_playback->currentTime() : m_pendingTime;
}

void MoviePlayerController::setCurrentPlaybackTime(double seconds)
{
    // Clamped to the movie once its length is known: -3 becomes 0, and 125 in a 120-second movie
    // becomes 120.
    seconds = std::max(0.0, seconds);
    if (m_duration > 0)
        seconds = std::min(seconds, m_duration);
    if (m_scripted) {
        m_scriptedTime = seconds;
        return;
    }
    m_ended = false;
    if (m_playback) {
        m_playback->seek(seconds);
        // The picture at the new place shows also while nothing plays.
        startTimer();
    } else {
        m_pendingTime = seconds;
    }
}

void MoviePlayerController::setScalingMode(int mode)
{
    m_scalingMode = mode;
    pictureView(m_view).setScalingMode(mode);
}

std::shared_ptr<Image> MoviePlayerController::currentFrame() const
{
    return pictureView(m_view).picture();
}

std::int64_t MoviePlayerController::framesShown() const
{
    // Counts from released engines plus the current engine's.
    return m_shownBefore + (m_playback ? m_playback->framesShown() : 0);
}

std::int64_t MoviePlayerController::framesDropped() const
{
    return m_droppedBefore + (m_playback ? m_playback->framesDropped() : 0);
}

void MoviePlayerController::scriptPlaybackState(int state)
{
    // Nothing here clears m_scripted, so a controller stays scripted once any script call is made.
    m_scripted = true;
    setPlaybackState(state);
}

void MoviePlayerController::scriptLoadState(int state)
{
    m_scripted = true;
    setLoadState(state);
}

void MoviePlayerController::scriptDuration(double seconds)
{
    m_scripted = true;
    m_duration = seconds;
    // Posts even when the duration is unchanged.
    NotificationCenter::defaultCenter().post(kDurationAvailableNotification, this);
}

void MoviePlayerController::scriptFinish(int reason)
{
    m_scripted = true;
    auto keep = weak_from_this().lock();
    setPlaybackState(kPlaybackStopped);
    // Unlike finish, this records no error and adds no error text.
    NotificationCenter::defaultCenter().post(kPlaybackDidFinishNotification, this, { { kFinishReasonKey, reason } });
}

void MoviePlayerController::startPlayback(double startSeconds)
{
    // The callbacks and the deferred failure capture only a weak reference, so if they run after
    // the controller is gone they do nothing.
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    MoviePlayback::Listener listener;
    listener.opened = [weak](const MovieInfo& info) {
        if (auto self = weak.lock())
            self->opened(info);
    };
    listener.failed = [weak](const Error& error) {
        if (auto self = weak.lock())
            self->failed(error);
    };
    auto playback = MoviePlayback::open(m_contentURL, startSeconds, std::move(listener));
    if (!playback) {
        // A bad address ends like any failed playback, but on the next turn of the loop, as
        // an address that cannot be reached does.
        Error error = playback.error();
        MainQueue::async([weak, error] {
            if (auto self = weak.lock())
                self->failed(error);
        });
        return;
    }
    // The timer starts at once, so ticks read the engine while it loads.
    m_playback = std::move(*playback);
    startTimer();
}

void MoviePlayerController::endPlayback()
{
    stopTimer();
    if (m_playback) {
        // Folded in before the reset, so framesShown, framesDropped and the resume time carry over
        // to the next engine.
        m_shownBefore += m_playback->framesShown();
        m_droppedBefore += m_playback->framesDropped();
        m_pendingTime = m_playback->currentTime();
    }
    m_playback.reset();
}

void MoviePlayerController::opened(const MovieInfo& info)
{
    auto keep = weak_from_this().lock();
    const auto& t = info.preferredTransform;
    m_naturalSize
        = Size(std::abs(t.a * info.width + t.c * info.height), std::abs(t.b * info.width + t.d * info.height));
    pictureView(m_view).setPictureTransform(t);
    bool durationChanged = info.duration != m_duration;
    m_duration = info.duration;
    // Each open announces a positive duration, even an unchanged one; a zero duration is announced
    // only when it changed.
    if (durationChanged || info.duration > 0)
        NotificationCenter::defaultCenter().post(kDurationAvailableNotification, this);
    setLoadState(kLoadPlayable);
    // The ticks bring in the first picture and the buffered state that follow.
    if (m_playback)
        startTimer();
}

void MoviePlayerController::failed(const Error& error)
{
    auto keep = weak_from_this().lock();
    log("movie player: ", error.description());
    endPlayback();
    // After a failure the next play starts at zero, not where it failed.
    m_pendingTime = 0;
    setLoadState(kLoadUnknown);
    finish(kFinishPlaybackError, error);
}

void MoviePlayerController::finish(int reason, const std::optional<Error>& error)
{
    setPlaybackState(kPlaybackStopped);
    // A finish without an error keeps the error from before.
    if (error)
        m_lastError = error;
    UserInfo info { { kFinishReasonKey, reason } };
    if (error)
        info[kErrorKey] = error->description();
    NotificationCenter::defaultCenter().post(kPlaybackDidFinishNotification, this, std::move(info));
}

void MoviePlayerController::setPlaybackState(int state)
{
    // Setting the same state again posts nothing.
    if (state == m_playbackState)
        return;
    m_playbackState = state;
    NotificationCenter::defaultCenter().post(kPlaybackStateDidChangeNotification, this);
}

void MoviePlayerController::setLoadState(int state)
{
    if (state == m_loadState)
        return;
    m_loadState = state;
    NotificationCenter::defaultCenter().post(kLoadStateDidChangeNotification, this);
}

void MoviePlayerController::startTimer()
{
    // Only one timer at a time; m_timer is zero when none is scheduled.
    if (m_timer)
        return;
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    m_timer = RunLoop::main().schedule(
        kTickInterval,
        [weak] {
            if (auto self = weak.lock())
                self->tick();
        },
        kTickInterval);
}

void MoviePlayerController::stopTimer()
{
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
    // Zero is what startTimer reads as no timer.
    m_timer = 0;
}

void MoviePlayerController::tick()
{
    if (!m_playback)
        return;
    auto keep = weak_from_this().lock();
    auto now = m_playback->tick();
    // Without a new picture, the previous one stays shown.
    if (now.frame)
        pictureView(m_view).setPicture(std::move(now.frame));
    // Playthrough is reported only after opened; while stalled, within tick only the interrupted
    // branch below clears it.
    if (m_loadState != kLoadUnknown && m_loadState != kLoadStalled && now.bufferedEnough)
        setLoadState(kLoadPlayable | kLoadPlaythroughOK);

    if (m_playbackState == kPlaybackPlaying) {
        // The engine is halted but kept; m_ended makes the next play seek to zero.
        if (now.ended) {
            m_playback->setRunning(false);
            m_ended = true;
            finish(kFinishPlaybackEnded, std::nullopt);
            return;
        }
        // A run-dry counts only once it lasts kStallGrace: starving at 10.00 and still at 10.16
        // interrupts, while enough data at 10.10 clears the mark.
        if (now.starving) {
            double at = playerSteadySeconds();
            if (m_starvingSince < 0)
                m_starvingSince = at;
            else if (at - m_starvingSince >= kStallGrace) {
                m_playback->setRunning(false);
                setLoadState(kLoadStalled);
                setPlaybackState(kPlaybackInterrupted);
            }
        } else {
            m_starvingSince = -1;
        }
    } else if (m_playbackState == kPlaybackInterrupted && now.bufferedEnough) {
        m_starvingSince = -1;
        setLoadState(kLoadPlayable | kLoadPlaythroughOK);
        m_playback->setRunning(true);
        setPlaybackState(kPlaybackPlaying);
    } else if (m_playbackState != kPlaybackPlaying && m_playbackState != kPlaybackInterrupted && now.bufferedEnough
        && m_loadState != kLoadUnknown) {
        // Held still, the presentation changes no more once the movie has opened and enough
        // is decoded, which also brings in the picture at the place it waits at: ticking on
        // would only cost the main thread (and a redraw of the window) a hundred times a
        // second. Playing or seeking starts the ticks again.
        stopTimer();
    }
}

}
