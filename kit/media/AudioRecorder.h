#pragma once
// The audio recorder, in place of the phone's: records the default capture device (SDL2
// audio capture) into a sound file whose container follows the path's extension. Creating
// it opens the device, so a machine without a microphone fails at creation. Made and
// driven on the main thread; the samples arrive on SDL's device thread.

#include "kit/foundation/Error.h"

#include <filesystem>
#include <memory>

namespace kit {

class AudioRecorder {
public:
    struct Settings {
        int numberOfChannels = 1;
        double sampleRate = 44100;
    };

    // Needs an active audio session.
    [[nodiscard]] static Result<std::unique_ptr<AudioRecorder>> create(
        const std::filesystem::path& url, const Settings& settings);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    bool prepareToRecord();
    bool record();
    // Records as record() does, but writes no more than `duration` seconds of sound, however
    // fast the device delivers (a virtual device may deliver far faster than real time):
    // what comes after is dropped, so the file never outgrows what the caller takes.
    bool recordForDuration(double duration);
    // Closes the device and finishes the file; recording cannot resume.
    void stop();
    [[nodiscard]] bool isRecording() const;
    [[nodiscard]] const std::filesystem::path& url() const;

private:
    AudioRecorder();
    struct State;
    std::unique_ptr<State> m_state;
};

}
