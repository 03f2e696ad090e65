#pragma once
// The screen recorder: reads the display 24 times a second into a BGRA surface, encodes
// the frames as H.264 into a temporary MPEG-4 file while the microphone records into a
// sound file, and on stop merges both into a QuickTime movie beside the picture file,
// the picture stretched to the sound's length and rotated for landscape games.
//
// Threads: the recorder itself lives on the main thread, where start, stop and every
// delegate callback happen. What one recording holds is a ScreenRecording, handed from
// thread to thread rather than shared: the capture loop owns it on a thread of its own,
// the recorder's serial queue "video_queue" while it finishes and prepares the merge, and
// the main thread again once the export on a background queue has ended.

#include "ScreenRecord/ScreenRecorderDelegate.h"
#include "ScreenRecord/ScreenRecording.h"

#include "kit/foundation/RunLoop.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace kit {
class SharedFactory;
class AudioRecorder;
class DisplaySurface;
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
    // The recorder's own surface, kept between recordings; none before the first recording
    // has come home, and none while a recording holds it.
    [[nodiscard]] const kit::DisplaySurface* surface() const { return m_surface.get(); }

    static constexpr int kFramesPerSecond = 24;
    static constexpr int kKilobitsPerSecond = 5000;

private:
    // What the main thread hands the capture thread to end a recording.
    struct StopOrder {
        // Keeps the recorder alive until the stop callback has been delivered. None when the
        // recorder is being destroyed: the recording then only closes its files.
        std::shared_ptr<ScreenRecord> recorder;
        ScreenRecording::MergeSettings merge;
    };

    friend class kit::SharedFactory;
    ScreenRecord();

    [[nodiscard]] std::unique_ptr<kit::MovieWriter> setupVideoContext();
    [[nodiscard]] std::unique_ptr<kit::AudioRecorder> setupAudio();
    void setupVideoAndStartRecording(
        std::unique_ptr<kit::MovieWriter> writer, std::unique_ptr<kit::AudioRecorder> microphone);
    [[nodiscard]] ScreenRecording::MergeSettings mergeSettings() const;
    static void captureLoop(
        std::unique_ptr<ScreenRecording> recording, std::future<StopOrder> stop, kit::SerialQueue& videoQueue);
    static void finishEncoding(std::shared_ptr<ScreenRecording> recording, StopOrder order);
    void takeBack(ScreenRecording& recording);
    void deliverStop(std::optional<kit::Error> error);
    void notify(ScreenRecorderDelegate::Callback callback, std::optional<kit::Error> error = {});

    // Everything below belongs to the main thread.
    std::optional<std::string> m_videoOutPath;
    std::optional<std::string> m_audioOutPath;
    unsigned m_type = 0;
    std::optional<std::string> m_presetName;
    std::optional<double> m_audioSampleRate;
    std::optional<int> m_numberOfAudioChannels;
    std::weak_ptr<ScreenRecorderDelegate> m_delegate;

    bool m_isRecording = false;
    int m_kbps = kKilobitsPerSecond;
    int m_fps = kFramesPerSecond;
    std::unique_ptr<kit::DisplaySurface> m_surface;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<kit::SerialQueue> m_videoQueue;
    // The thread that owns the current recording, or the last one's, joined before the next
    // start; it posts to m_videoQueue when it ends, so it is joined before the queue goes.
    std::thread m_captureThread;
    // Satisfied exactly once per recording, by the stop or by the destructor.
    std::promise<StopOrder> m_stopOrder;
};

}
