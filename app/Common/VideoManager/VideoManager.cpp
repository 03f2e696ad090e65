#include "VideoManager.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/ImageGenerator.h"

#include <filesystem>
#include <span>
#include <vector>

namespace zun {

namespace fs = std::filesystem;

namespace {

// The name inside the directory, which is made first when it is missing.
std::string pathInDirectory(const fs::path& directory, const std::string& name)
{
    std::error_code ignored;
    if (!fs::exists(directory, ignored))
        fs::create_directories(directory, ignored);
    return (directory / name).string();
}

fs::path sliceDirectory()
{
    return kit::Directories::documents() / "videos/videos.dat";
}

// Removes the slices of an earlier cut, unless their folder leads out of the home, where
// nothing is the client's to remove (a link in the folder's own place is removed itself).
void removeSliceDirectory()
{
    fs::path directory = sliceDirectory();
    std::error_code ignored;
    if (kit::isInsideHome(directory))
        fs::remove_all(directory, ignored);
}

}

std::string VideoManager::defaultVideoPath()
{
    return (kit::Directories::documents() / "videos").string();
}

std::string VideoManager::getVideoPathWithName(const std::string& name)
{
    return pathInDirectory(defaultVideoPath(), name);
}

std::optional<std::string> VideoManager::saveVideoWithName(const std::string& name, const std::string& fromPath)
{
    fs::path target = getVideoPathWithName(name);
    std::error_code ec;
    if (!fs::is_regular_file(fromPath, ec))
        return std::nullopt;
    fs::remove(target, ec);
    fs::rename(fromPath, target, ec);
    if (ec) {
        // Another file system (the temporary directory on its own mount): copy, then
        // remove the source, so the result is still a move.
        if (!kit::copyHomeFile(fromPath, target, kit::kMaxMovieFileBytes)) {
            kit::log("video store: cannot move ", fromPath);
            return std::nullopt;
        }
        fs::remove(fromPath, ec);
    }
    return target.string();
}

void VideoManager::deleteVideoWithName(const std::optional<std::string>& name)
{
    if (!name || name->empty())
        return;
    std::error_code ignored;
    fs::remove(fs::path(defaultVideoPath()) / *name, ignored);
}

std::string VideoManager::defaultVideoThumbPath()
{
    return (kit::Directories::documents() / "videoThumbs").string();
}

std::string VideoManager::getVideoThumbPathWithName(const std::string& name)
{
    return pathInDirectory(defaultVideoThumbPath(), name);
}

void VideoManager::saveVideoThumb(const std::shared_ptr<kit::Image>& image, const std::string& name)
{
    if (!image)
        return;
    // Written through the home's door, which writes beside and renames, so that a crash never
    // leaves half a picture under the name, and never writes through what stands there.
    if (auto written = image->writePng(getVideoThumbPathWithName(name)); !written)
        kit::log("video store: ", written.error().message);
}

std::shared_ptr<kit::Image> VideoManager::readVideoThumbWithName(const std::string& name)
{
    // The picture comes in through the home's door, which sets aside what is not a picture
    // file in its place.
    auto image = kit::Image::fromFile(fs::path(defaultVideoThumbPath()) / name);
    return image ? *image : nullptr;
}

void VideoManager::deleteVideoThumbWithName(const std::optional<std::string>& name)
{
    if (!name || name->empty())
        return;
    std::error_code ignored;
    fs::remove(fs::path(defaultVideoThumbPath()) / *name, ignored);
}

std::shared_ptr<kit::Image> VideoManager::getThumbImageFromMovie(
    const std::optional<std::string>& moviePath, double seconds)
{
    if (!moviePath)
        return nullptr;
    kit::ImageGenerator generator(*moviePath);
    generator.setAppliesPreferredTrackTransform(true);
    auto image = generator.copyImageAtTime(kit::MediaTime::seconds(seconds, 24));
    if (!image) {
        kit::log("video store: ", image.error().message);
        return nullptr;
    }
    return image->toImage();
}

double VideoManager::getDurationFromMovieUrl(const std::string& fileUrl)
{
    auto asset = kit::Asset::open(fileUrl);
    if (!asset || asset->duration().timescale <= 0)
        return 0;
    return static_cast<double>(asset->duration().value / asset->duration().timescale);
}

std::int64_t VideoManager::getfileSizeWithPath(const std::optional<std::string>& path)
{
    if (!path)
        return 0;
    std::error_code ec;
    auto size = fs::file_size(*path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

std::uint32_t VideoManager::cutVideoWithName(const std::string& name)
{
    // The movie comes in through the home's door: a FIFO or a device in its place would hold
    // the cutting queue for ever, and is set aside instead.
    auto input = kit::openHomeFile(getVideoPathWithName(name), kit::kMaxMovieFileBytes);
    fs::path directory = sliceDirectory();
    removeSliceDirectory();
    std::error_code ignored;
    fs::create_directories(directory, ignored);

    auto size = static_cast<std::int64_t>(input.size());
    auto count = static_cast<std::uint32_t>((size + kSliceSize - 1) / kSliceSize);
    // One slice in memory at a time.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(size, kSliceSize)));
    for (std::uint32_t i = 1; i <= count; ++i) {
        std::int64_t offset = static_cast<std::int64_t>(i - 1) * kSliceSize;
        auto slice = std::span(buffer).first(static_cast<std::size_t>(std::min(kSliceSize, size - offset)));
        // A slice can be cut again from the movie, so it is not waited for on the disk.
        auto writer = kit::HomeFileWriter::create(
            directory / (std::to_string(i) + ".dat"), kit::HomeFileWriter::Durability::Disposable);
        if (!input.readAt(static_cast<std::uint64_t>(offset), slice)
            || !writer.write(std::string_view(slice.data(), slice.size())) || !writer.commit()) {
            // A partial set of slices would upload a damaged movie; none is the honest answer.
            kit::log("video store: cannot cut ", name, " at slice ", i);
            removeSliceDirectory();
            return 0;
        }
    }
    return count;
}

std::string VideoManager::getCuttedVideoPathWithName(const std::string& sliceName)
{
    return (kit::Directories::documents() / ("videos/videos.dat/" + sliceName)).string();
}

void VideoManager::clearSliceVideo()
{
    removeSliceDirectory();
}

}
