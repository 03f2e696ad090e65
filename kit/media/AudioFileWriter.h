#pragma once
// Writes 16-bit interleaved samples into a sound file whose container follows the path's
// extension (".caf", ".m4a", ".wav", ...), with that container's default sound codec: linear
// PCM for CAF and WAV, AAC for the MPEG-4 family. Used by the audio recorder on its device
// thread; one thread at a time.

#include "kit/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace kit {

class AudioFileWriter {
public:
    [[nodiscard]] static Result<std::unique_ptr<AudioFileWriter>> create(
        const std::filesystem::path& path, int sampleRate, int channels);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // `frames` frames of `channels` interleaved samples each.
    Result<void> append(const std::int16_t* samples, std::size_t frames);
    Result<void> finish();
    [[nodiscard]] std::int64_t framesWritten() const;

private:
    AudioFileWriter();
    struct State;
    std::unique_ptr<State> m_state;
};

}
