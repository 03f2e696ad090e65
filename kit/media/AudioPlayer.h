#pragma once
// The audio player, in place of the phone's: plays one WAV file (16-bit PCM) through the
// default output device (SDL2 audio). Creating it reads the whole file and opens the
// device, so a missing or unreadable file, or a machine without an output, fails at
// creation. It can be paused and resumed; a play after the end starts again from the
// beginning. Made and driven on the main thread; the samples leave on SDL's device thread.

#include "kit/foundation/Error.h"

#include <filesystem>
#include <memory>

namespace kit {

class AudioPlayer {
public:
    // Needs an active audio session.
    [[nodiscard]] static Result<std::unique_ptr<AudioPlayer>> create(const std::filesystem::path& url);
    // Seconds of sound in the file, read as create() reads it but without an output device
    // or an active session.
    [[nodiscard]] static Result<double> durationOfFile(const std::filesystem::path& url);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    bool prepareToPlay();
    // Starts or resumes; after the end, starts again from the beginning.
    bool play();
    void pause();
    // Pauses and goes back to the beginning.
    void stop();
    // Playing and not yet at the end of the file.
    [[nodiscard]] bool isPlaying() const;
    [[nodiscard]] const std::filesystem::path& url() const;
    // Seconds of sound in the file, and how far it has played.
    [[nodiscard]] double duration() const;
    [[nodiscard]] double currentTime() const;

private:
    AudioPlayer();
    struct State;
    std::unique_ptr<State> m_state;
};

}
