#pragma once
// The playback engine behind the movie player: opens a movie file or an http(s) address
// with libavformat on a decode thread of its own, turns its pictures into BGRA images
// (libswscale) and its sound into 16-bit samples (libswresample) that SDL2 audio plays, and
// keeps the picture on the sound's clock, or on the steady clock when the movie has no
// sound. The owner drives it from the main thread and asks it for the picture due now on
// a timer of its own; the only events it sends are the header having been read and a
// failure, both on the main thread.

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit {

class Image;

struct MovieInfo {
    // Seconds; 0 when the container does not say.
    double duration = 0;
    int width = 0;
    int height = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    // How the pictures are turned for showing: the file's rotation matrix (a recording
    // made in landscape is stored turned).
    AffineTransform preferredTransform;
};

class MoviePlayback {
public:
    struct Listener {
        // The header has been read; the picture and the sound start arriving.
        std::function<void(const MovieInfo&)> opened;
        // Opening or decoding failed; nothing more arrives.
        std::function<void(const Error&)> failed;
    };

    // What the presentation looks like at one moment.
    struct Tick {
        // The picture to show now; none when the shown one stays.
        std::shared_ptr<Image> frame;
        // The position of the presentation in seconds.
        double time = 0;
        // Playback ran out of decoded media before the end (a network that runs dry).
        bool starving = false;
        // Enough is decoded ahead to play on smoothly (or the end has been read).
        bool bufferedEnough = false;
        // Everything up to the end of the movie has been presented.
        bool ended = false;
    };

    // Accepts "file://" URLs and http and https addresses only; anything else, and a file
    // URL without a path, fails at once. Starts reading at `startSeconds`.
    [[nodiscard]] static Result<std::unique_ptr<MoviePlayback>> open(
        const std::string& url, double startSeconds, Listener listener);
    // Stops the decode thread (a blocked network read is interrupted) and closes the sound.
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // Runs or holds the presentation clock (and the sound with it).
    void setRunning(bool running);
    [[nodiscard]] bool isRunning() const;
    // Drops what is decoded and continues at the first picture at or after the time.
    void seek(double seconds);
    // Main thread, from the owner's timer: moves the presentation to now.
    [[nodiscard]] Tick tick();
    // The presentation's position in seconds (the seek target while a seek is pending).
    [[nodiscard]] double currentTime() const;
    [[nodiscard]] const MovieInfo& info() const;

    // Pictures presented, and pictures that were decoded but skipped because the
    // presentation had already passed them.
    [[nodiscard]] std::int64_t framesShown() const;
    [[nodiscard]] std::int64_t framesDropped() const;

    // Decodes and converts every picture of a file as fast as it can, as playback would,
    // and answers how many pictures it converted (the benchmark's measure).
    [[nodiscard]] static Result<std::int64_t> decodeAllPictures(const std::string& path);

private:
    MoviePlayback();
    struct State;
    std::shared_ptr<State> m_state;
};

}
