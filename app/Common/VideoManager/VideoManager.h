#pragma once
// The local video store: where the recordings ("videos"), their thumbnails
// ("videoThumbs") and the slices of the movie being uploaded ("videos/videos.dat") lie
// under Documents, and how to read a movie's duration and size, take a frame and cut a
// movie into 1 MiB slices. Class operations only; it keeps no state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Image;
}

namespace zun {

class VideoManager {
public:
    static constexpr std::int64_t kSliceSize = 1'048'576;

    VideoManager() = delete;

    [[nodiscard]] static std::string defaultVideoPath();
    // Creates the video directory when it is missing.
    [[nodiscard]] static std::string getVideoPathWithName(const std::string& name);
    // Moves the file into the video directory under the name, replacing a file of that
    // name; none when the move failed.
    [[nodiscard]] static std::optional<std::string> saveVideoWithName(
        const std::string& name, const std::string& fromPath);
    static void deleteVideoWithName(const std::optional<std::string>& name);

    [[nodiscard]] static std::string defaultVideoThumbPath();
    [[nodiscard]] static std::string getVideoThumbPathWithName(const std::string& name);
    // Writes the image as PNG under the name, replacing a file of that name; none writes
    // nothing.
    static void saveVideoThumb(const std::shared_ptr<kit::Image>& image, const std::string& name);
    [[nodiscard]] static std::shared_ptr<kit::Image> readVideoThumbWithName(const std::string& name);
    static void deleteVideoThumbWithName(const std::optional<std::string>& name);

    // The upright frame shown at the time (rounded to a 24th of a second).
    [[nodiscard]] static std::shared_ptr<kit::Image> getThumbImageFromMovie(
        const std::optional<std::string>& moviePath, double seconds);
    // Whole seconds, the fraction dropped; 0 when the duration cannot be read.
    [[nodiscard]] static double getDurationFromMovieUrl(const std::string& fileUrl);
    // Bytes; 0 for none or a missing file. 64-bit, so movies over 2 GiB keep their size.
    [[nodiscard]] static std::int64_t getfileSizeWithPath(const std::optional<std::string>& path);

    // Cuts Documents/videos/name into slices "1.dat", "2.dat", ... after removing the
    // slices of an earlier cut; returns their number (0 for a missing or empty movie).
    static std::uint32_t cutVideoWithName(const std::string& name);
    [[nodiscard]] static std::string getCuttedVideoPathWithName(const std::string& sliceName);
    static void clearSliceVideo();
};

}
