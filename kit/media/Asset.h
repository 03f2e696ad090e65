#pragma once
// A movie or sound file opened for its description, in place of the phone's URL asset:
// its tracks by media type with their durations, sizes and preferred transforms, and its
// duration. Opening reads the file's header only.

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"
#include "kit/media/MediaTime.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kit {

enum class MediaType { Video, Audio };

// The largest movie or sound file the kit opens: far past any recording (an hour of the
// screen is under 2 GB), so that only a file that could never be one is refused.
inline constexpr std::uint64_t kMaxMovieFileBytes = std::uint64_t { 64 } << 30;

struct AssetTrack {
    std::filesystem::path path;
    int streamIndex = -1;
    MediaType mediaType = MediaType::Video;
    MediaTime duration;
    // Pixels for video; zero for sound.
    Size naturalSize;
    AffineTransform preferredTransform;
};

class Asset {
public:
    // Accepts a path or a "file://" URL.
    [[nodiscard]] static Result<Asset> open(const std::string& pathOrFileUrl);

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] MediaTime duration() const { return m_duration; }
    [[nodiscard]] const std::vector<AssetTrack>& tracks() const { return m_tracks; }
    [[nodiscard]] std::vector<AssetTrack> tracksWithMediaType(MediaType type) const;

private:
    std::filesystem::path m_path;
    MediaTime m_duration;
    std::vector<AssetTrack> m_tracks;
};

// The display matrix of a track (nine 16.16 / 2.30 fixed-point numbers, as a QuickTime
// track header holds them) to and from an affine transform.
[[nodiscard]] AffineTransform transformFromDisplayMatrix(const std::int32_t matrix[9]);
void displayMatrixFromTransform(const AffineTransform& transform, std::int32_t matrix[9]);

}
