#include "VideoManager.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/ImageGenerator.h"

#include <filesystem>
#include <fstream>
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
        ec.clear();
        fs::copy_file(fromPath, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            kit::log("video store: cannot move ", fromPath, ": ", ec.message());
            fs::remove(target, ec);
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
    fs::path path = getVideoThumbPathWithName(name);
    // Written beside and renamed, so a crash never leaves half a picture under the name.
    fs::path partial = path;
    partial += ".partial";
    if (auto written = image->writePng(partial); !written) {
        kit::log("video store: ", written.error().message);
        return;
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec)
        fs::remove(partial, ec);
}

std::shared_ptr<kit::Image> VideoManager::readVideoThumbWithName(const std::string& name)
{
    fs::path path = fs::path(defaultVideoThumbPath()) / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return nullptr;
    auto image = kit::Image::fromFile(path);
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
    std::string source = getVideoPathWithName(name);
    std::ifstream input(source, std::ios::binary);
    fs::path directory = sliceDirectory();
    std::error_code ignored;
    if (fs::exists(directory, ignored))
        fs::remove_all(directory, ignored);
    fs::create_directories(directory, ignored);

    std::int64_t size = input ? getfileSizeWithPath(source) : 0;
    auto count = static_cast<std::uint32_t>((size + kSliceSize - 1) / kSliceSize);
    // One slice in memory at a time.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(size, kSliceSize)));
    for (std::uint32_t i = 1; i <= count; ++i) {
        std::int64_t offset = static_cast<std::int64_t>(i - 1) * kSliceSize;
        auto length = static_cast<std::streamsize>(std::min(kSliceSize, size - offset));
        input.seekg(offset);
        input.read(buffer.data(), length);
        std::ofstream slice(directory / (std::to_string(i) + ".dat"), std::ios::binary | std::ios::trunc);
        slice.write(buffer.data(), input.gcount());
        if (!input || !slice) {
            // A partial set of slices would upload a damaged movie; none is the honest answer.
            kit::log("video store: cannot cut ", name, " at slice ", i);
            fs::remove_all(directory, ignored);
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
    std::error_code ignored;
    fs::remove_all(sliceDirectory(), ignored);
}

}
