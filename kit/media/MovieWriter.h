#pragma once
// The movie writer, in place of the phone's asset writer with one H.264 video input and its
// pixel-buffer adaptor: BGRA frames in, an MPEG-4 or QuickTime file out. Built on
// libavcodec (libx264) and libavformat; a writer belongs to one thread at a time.

#include "kit/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kit {

struct MovieWriterSettings {
    int width = 0;
    int height = 0;
    std::int64_t averageBitRate = 5'000'000;
    // A key frame at least every this many frames.
    int maxKeyFrameInterval = 24;
    // Frames are stamped in units of 1 / timeScale seconds; the track and the movie keep
    // this time scale in the file.
    int timeScale = 24;
    // The encoder's speed preset; the recorder writes in real time, so it trades a little
    // compression for speed.
    std::string speedPreset = "veryfast";
};

class MovieWriter {
public:
    // The container follows the extension: ".mov" gives QuickTime, anything else MPEG-4.
    [[nodiscard]] static Result<std::unique_ptr<MovieWriter>> create(
        const std::filesystem::path& path, const MovieWriterSettings& settings);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Encoding is synchronous, so the writer is always ready while it has not finished.
    [[nodiscard]] bool isReadyForMoreMediaData() const;
    // Appends one BGRA frame of the configured size whose rows are bytesPerRow apart,
    // presented at time / timeScale seconds. Times must strictly increase.
    Result<void> appendFrame(const std::uint8_t* bgra, int bytesPerRow, std::int64_t time);
    // Drains the encoder and writes the trailer. Nothing can be appended afterwards.
    Result<void> finishWriting();

    [[nodiscard]] std::int64_t framesAppended() const;
    [[nodiscard]] const MovieWriterSettings& settings() const;

private:
    MovieWriter();
    struct State;
    std::unique_ptr<State> m_state;
};

}
