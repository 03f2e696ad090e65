#pragma once
// One recording of the screen, from its start until it comes home to the recorder: the
// settings copied at the start, the movie writer, the microphone, the display's
// framebuffer and the surface every frame is copied into.
//
// A recording belongs to one thread at a time and is handed on explicitly, so that none of
// its members is ever used by two threads and none needs a lock. ScreenRecord builds it
// on the main thread and moves it into the capture thread; when the stop arrives, the
// capture thread moves it into a task of the recorder's serial queue, which drains the
// encoder and prepares the merge; it comes back to the main thread, through
// kit::MainQueue::async, when the merge has ended, and only then is the delegate told.

#include "kit/display/DisplayService.h"
#include "kit/foundation/Error.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class AudioRecorder;
class DisplaySurface;
class ExportSession;
class Framebuffer;
class MovieWriter;
}

namespace zun {

class ScreenRecording {
public:
    // What the recording takes from the recorder at its start. It is a copy, so the page
    // may set the recorder's properties on the main thread while the recording runs.
    struct Settings {
        int width = 0;
        int height = 0;
        int framesPerSecond = 24;
        std::optional<std::string> videoOutPath;
        std::optional<std::string> audioOutPath;
        std::optional<std::string> movieOutPath;
    };

    // What the merge needs that the page may still change while the recording runs; the
    // main thread reads it at the stop.
    struct MergeSettings {
        // The picture's turn: -90 for landscape games, or the saved "vidorientation".
        double degrees = 0;
        std::optional<std::string> presetName;
    };

    // Waits at most the given time for the stop and answers whether it has come.
    using StopWait = std::function<bool(std::chrono::milliseconds)>;

    // The writer and the microphone are none when their setup failed: the recording then
    // still runs and ends with the one stop callback the page waits for.
    ScreenRecording(Settings settings, std::unique_ptr<kit::MovieWriter> writer,
        std::unique_ptr<kit::AudioRecorder> microphone, kit::DisplayService::Opener framebufferOpener,
        std::unique_ptr<kit::DisplaySurface> surface);
    ~ScreenRecording();
    ScreenRecording(const ScreenRecording&) = delete;
    ScreenRecording& operator=(const ScreenRecording&) = delete;

    // On the capture thread: takes a frame every 1/fps seconds until the stop comes.
    void captureUntilStopped(const StopWait& stopped);
    // On the serial queue: stops the microphone, drains the encoder and closes the display.
    void finishEncoding();
    // On the serial queue, after finishEncoding: the export that merges the picture and the
    // sound into the movie, ready to start, or why there is none.
    [[nodiscard]] kit::Result<std::shared_ptr<kit::ExportSession>> addAudioTrackToRecording(const MergeSettings& merge);
    // On the main thread once the recording is home: the surface, which the recorder keeps
    // for its next recording.
    [[nodiscard]] std::unique_ptr<kit::DisplaySurface> takeSurface();

private:
    void captureShot(std::int64_t frameNumber);
    void createScreenSurface();

    const Settings m_settings;
    std::unique_ptr<kit::MovieWriter> m_videoWriter;
    std::unique_ptr<kit::AudioRecorder> m_audioRecorder;
    kit::DisplayService::Opener m_framebufferOpener;
    std::unique_ptr<kit::Framebuffer> m_framebuffer;
    bool m_framebufferTried = false;
    std::unique_ptr<kit::DisplaySurface> m_surface;
};

}
