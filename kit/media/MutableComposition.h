#pragma once
// A composition of time ranges of file tracks, in place of the phone's mutable
// composition: tracks by media type, inserting a source range at a time, scaling a range
// to another duration (the picture stretched to the sound's length) and a preferred
// transform per track. It only describes; the export session reads the files.

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"
#include "kit/media/Asset.h"
#include "kit/media/MediaTime.h"

#include <deque>
#include <filesystem>
#include <vector>

namespace kit {

struct CompositionSegment {
    std::filesystem::path path;
    int streamIndex = -1;
    // Seconds of the source that the segment shows.
    double sourceStart = 0;
    double sourceDuration = 0;
    // Where and how long it plays in the composition; differs from the source duration
    // when the range was scaled.
    double targetStart = 0;
    double targetDuration = 0;
};

class CompositionTrack {
public:
    explicit CompositionTrack(MediaType type)
        : m_mediaType(type)
    {
    }

    [[nodiscard]] MediaType mediaType() const { return m_mediaType; }
    [[nodiscard]] const std::vector<CompositionSegment>& segments() const { return m_segments; }
    // The end of the last segment, in seconds.
    [[nodiscard]] double durationSeconds() const;

    // Inserts the range of the source track at the given time; what lay at or after that
    // time moves back by the range's duration.
    Result<void> insertTimeRange(const TimeRange& range, const AssetTrack& track, MediaTime at);
    // Stretches or squeezes what plays inside the range so that it lasts `duration`;
    // what follows moves accordingly.
    void scaleTimeRange(const TimeRange& range, MediaTime duration);

    [[nodiscard]] const AffineTransform& preferredTransform() const { return m_preferredTransform; }
    void setPreferredTransform(const AffineTransform& transform) { m_preferredTransform = transform; }

private:
    MediaType m_mediaType;
    std::vector<CompositionSegment> m_segments;
    AffineTransform m_preferredTransform;
};

class MutableComposition {
public:
    CompositionTrack& addMutableTrack(MediaType type);
    [[nodiscard]] const std::deque<CompositionTrack>& tracks() const { return m_tracks; }
    [[nodiscard]] double durationSeconds() const;

private:
    // A deque keeps the references handed out by addMutableTrack valid.
    std::deque<CompositionTrack> m_tracks;
};

}
