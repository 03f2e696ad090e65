/*
 * Keeps each track's segments ordered by their start in the composition. Inserting shifts every
 * segment at or after the insertion point; scaling stretches the segments that start inside a
 * range and shifts the rest. Durations are the latest segment end, over a track and over all
 * tracks.
 */
#include "kit/media/MutableComposition.h"

#include <algorithm>

namespace kit {

double CompositionTrack::durationSeconds() const
{
    double end = 0;
    for (const auto& segment : m_segments)
        end = std::max(end, segment.targetStart + segment.targetDuration);
    return end;
}

Result<void> CompositionTrack::insertTimeRange(const TimeRange& range, const AssetTrack& track, MediaTime at)
{
    if (!range.start.isValid() || !range.duration.isValid() || range.duration.value <= 0)
        return fail("composition", 1, "the time range is empty or invalid");
    if (track.mediaType != m_mediaType)
        return fail("composition", 2, "the track's media type differs");
    if (track.streamIndex < 0)
        return fail("composition", 3, "the track has no stream");
    double start = at.inSeconds();
    double length = range.duration.inSeconds();
    for (auto& segment : m_segments) {
        // Segments at the insertion point move too: with segments at 0 and 5, inserting 3 seconds
        // at 5 moves the second to 8.
        if (segment.targetStart >= start)
            segment.targetStart += length;
    }
    CompositionSegment segment { track.path, track.streamIndex, range.start.inSeconds(), length, start, length };
    // Every shifted segment now starts after start, so the new one lands before them and after all
    // earlier ones.
    auto position = std::find_if(
        m_segments.begin(), m_segments.end(), [&](const CompositionSegment& s) { return s.targetStart > start; });
    m_segments.insert(position, segment);
    return {};
}

void CompositionTrack::scaleTimeRange(const TimeRange& range, MediaTime duration)
{
    double start = range.start.inSeconds();
    double length = range.duration.inSeconds();
    if (length <= 0 || !duration.isValid())
        return;
    // Scaling 0 to 4 seconds into 6 gives a factor of 1.5: a segment at 2 lasting 2 becomes one at
    // 3 lasting 3, and one at 4 moves to 6.
    double factor = duration.inSeconds() / length;
    double end = start + length;
    for (auto& segment : m_segments) {
        if (segment.targetStart >= end - 1e-9) {
            segment.targetStart += duration.inSeconds() - length;
        } else if (segment.targetStart >= start - 1e-9) {
            segment.targetStart = start + (segment.targetStart - start) * factor;
            segment.targetDuration *= factor;
        }
    }
}

CompositionTrack& MutableComposition::addMutableTrack(MediaType type)
{
    return m_tracks.emplace_back(type);
}

double MutableComposition::durationSeconds() const
{
    double longest = 0;
    for (const auto& track : m_tracks)
        longest = std::max(longest, track.durationSeconds());
    return longest;
}

}
