#pragma once
// Frames of a movie as pictures, in place of the phone's asset image generator: the
// frame shown at a time, optionally turned by the track's preferred transform so that a
// rotated movie gives an upright picture.

#include "kit/foundation/Error.h"
#include "kit/media/FrameImage.h"
#include "kit/media/MediaTime.h"

#include <filesystem>

namespace kit {

class ImageGenerator {
public:
    explicit ImageGenerator(std::filesystem::path movie)
        : m_movie(std::move(movie))
    {
    }

    void setAppliesPreferredTrackTransform(bool applies) { m_appliesTransform = applies; }
    // The frame on screen at the time: the last one that starts at or before it (the
    // first frame for earlier times, the last one for later times).
    [[nodiscard]] Result<FrameImage> copyImageAtTime(MediaTime time) const;

private:
    std::filesystem::path m_movie;
    bool m_appliesTransform = false;
};

}
