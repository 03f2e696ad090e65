#pragma once
// The screen recorder: reads the display 24 times a second into a BGRA surface, encodes
// the frames as H.264 into a temporary MPEG-4 file while the microphone records into a
// sound file, and on stop merges both into a QuickTime movie beside the picture file,
// the picture stretched to the sound's length and rotated for landscape games.
//
// Threads: start and stop on the main thread; the capture loop on a thread of its own;
// finishing and the merge on the recorder's serial queue "video_queue"; the export on a
// background queue; every delegate callback on the main thread.

#include "ScreenRecorderDelegate.h"

#include "kit/foundation/RunLoop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kit {
class AudioRecorder;
class DisplaySurface;
class Framebuffer;
class MovieWriter;
}

namespace zun {

class ScreenRecord : public std::enable_shared_from_this<ScreenRecord> {
public:
    [[nodiscard]] static std::shared_ptr<ScreenRecord> create();
    ~ScreenRecord();
    ScreenRecord(const ScreenRecord&) = delete;
    ScreenRecord& operator=(const ScreenRecord&) = delete;

    [[nodiscard]] const std::optional<std::string>& videoOutPath() const { return m_videoOutPath; }
    void setVideoOutPath(std::optional<std::string> path) { m_videoOutPath = std::move(path); }
    [[nodiscard]] const std::optional<std::string>& audioOutPath() const { return m_audioOutPath; }
    void setAudioOutPath(std::optional<std::string> path) { m_audioOutPath = std::move(path); }
    // 1: played in landscape, the movie is turned by -90 degrees; 0: not turned.
    [[nodiscard]] unsigned type() const { return m_type; }
    void setType(unsigned type) { m_type = type; }
    [[nodiscard]] const std::optional<std::string>& presetName() const { return m_presetName; }
    void setPresetName(std::optional<std::string> name) { m_presetName = std::move(name); }
    [[nodiscard]] const std::optional<double>& audioSampleRate() const { return m_audioSampleRate; }
    void setAudioSampleRate(std::optional<double> rate) { m_audioSampleRate = rate; }
    [[nodiscard]] const std::optional<int>& numberOfAudioChannels() const { return m_numberOfAudioChannels; }
    void setNumberOfAudioChannels(std::optional<int> channels) { m_numberOfAudioChannels = channels; }
    [[nodiscard]] std::shared_ptr<ScreenRecorderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ScreenRecorderDelegate>& delegate) { m_delegate = delegate; }

    void startRecordingScreen();
    void stopRecordingScreen();

    [[nodiscard]] bool isRecording() const { return m_isRecording; }
    // The video's size in pixels, known after the first start.
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }
    // The movie the merge writes: videoOutPath without its last four characters, ".mov".
    [[nodiscard]] std::optional<std::string> movieOutPath() const;
    // The recorder's own surface; none before the first frame.
    [[nodiscard]] const kit::DisplaySurface* surface() const { return m_surface.get(); }

    static constexpr int kFramesPerSecond = 24;
    static constexpr int kKilobitsPerSecond = 5000;

private:
    ScreenRecord();

    void setupVideoContext();
    void setupAudio();
    void setupVideoAndStartRecording();
    void captureLoop(std::shared_ptr<ScreenRecord> self);
    void captureShot(std::int64_t frameNumber);
    void createScreenSurface();
    void finishEncoding();
    void addAudioTrackToRecording();
    void deliverStop(std::optional<kit::Error> error);
    void notify(ScreenRecorderDelegate::Callback callback, std::optional<kit::Error> error = {});

    std::optional<std::string> m_videoOutPath;
    std::optional<std::string> m_audioOutPath;
    unsigned m_type = 0;
    std::optional<std::string> m_presetName;
    std::optional<double> m_audioSampleRate;
    std::optional<int> m_numberOfAudioChannels;
    std::weak_ptr<ScreenRecorderDelegate> m_delegate;

    std::atomic<bool> m_isRecording = false;
    int m_kbps = kKilobitsPerSecond;
    int m_fps = kFramesPerSecond;
    std::unique_ptr<kit::DisplaySurface> m_surface;
    int m_bytesPerRow = 0;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<kit::SerialQueue> m_videoQueue;
    std::unique_ptr<kit::AudioRecorder> m_audioRecorder;
    std::unique_ptr<kit::MovieWriter> m_videoWriter;

    // What one recording holds from its first frame until it finishes.
    std::unique_ptr<kit::Framebuffer> m_framebuffer;
    bool m_framebufferTried = false;
    std::function<kit::Result<std::unique_ptr<kit::Framebuffer>>()> m_framebufferOpener;
    std::thread m_captureThread;
    // The rotation read from the user defaults at the stop, for the merge.
    std::optional<double> m_orientationOverride;
};

}
