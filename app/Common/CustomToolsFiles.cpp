// The toolbox's files: chat pictures and saved lists under Documents, the free disk space,
// the backup mark, and the on-disk picture cache.

#include "Common/CustomTools.h"

#include "Category/Md5Tools.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Device.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

namespace zun {

namespace fs = std::filesystem;

namespace {

static_assert(CustomTools::kPictureFileMaxBytes == kit::kHttpMaxDownloadBytes);

// The extended attribute that marks a file or folder as excluded from backup.
constexpr const char* kSkipBackupAttribute = "user.zun.excludedFromBackup";

// A name that stays inside its folder.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos && name != "."
        && name != "..";
}

// A folder of Documents, made owner-only: what it holds is the user's.
fs::path documentsFolder(const char* name)
{
    return kit::makeOwnerOnlyDirectory(kit::Directories::documents() / name);
}

// Pictures under Documents and in the cache came from other people: they are decoded no
// larger than the screen shows them.
std::shared_ptr<kit::Image> decodeFile(const fs::path& path, double scale, int cover)
{
    auto file = kit::readHomeFile(path, CustomTools::kPictureFileMaxBytes);
    if (!file.isRead())
        return nullptr;
    auto image = kit::Image::fromData(
        std::span(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size()), scale, cover);
    return image ? *image : nullptr;
}

// Pictures of the cache came from a server: their header is measured before they are
// decoded at the size asked for. The file comes in through the home's door, which sets aside
// anything but a regular file within the bound of a picture.
std::shared_ptr<kit::Image> decodeCachedFile(const fs::path& path, double scale, const kit::DecodeSize& size)
{
    auto file = kit::readHomeFile(path, CustomTools::kPictureFileMaxBytes);
    if (!file.isRead())
        return nullptr;
    auto image = kit::Image::fromData(
        std::span(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size()), scale, size);
    return image ? *image : nullptr;
}

// Decodes the file on a background queue and hands the picture (none when it does not
// decode) to the completion on the main thread.
void decodeFileInBackground(
    fs::path path, double scale, int cover, std::function<void(std::shared_ptr<kit::Image>)> completion)
{
    kit::BackgroundQueue::async([path = std::move(path), scale, cover, completion = std::move(completion)]() mutable {
        auto image = decodeFile(path, scale, cover);
        kit::MainQueue::async([image = std::move(image), completion = std::move(completion)] { completion(image); });
    });
}

// What stands in the place of the address's cache file, and its size when it is a regular
// file: none when nothing is there. Links are not followed here: whatever is there, a link
// to a device or to nothing included, goes to the home's door, which reads it or sets it
// aside.
struct CachedImageFile {
    fs::path path;
    std::uint64_t bytes = 0;
};

std::optional<CachedImageFile> cachedImageFile(const std::string& url)
{
    std::error_code ec;
    if (!fs::is_directory(CustomTools::defaultCachePath(), ec))
        return std::nullopt;
    fs::path file = CustomTools::imageCachePath(url);
    struct stat status { };
    if (::lstat(file.c_str(), &status) != 0)
        return std::nullopt;
    return CachedImageFile { file, S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0 };
}

// A decode in the picture queue of the cache file of an address at the size: the screen and
// the bound are read here, on the main thread, so that the work elsewhere shares nothing.
PictureQueue::Decode cachedPictureDecode(const std::string& url, const fs::path& file, const kit::DecodeSize& size,
    PictureQueue::WantFunction want, PictureQueue::Completion done)
{
    PictureQueue::Decode decode;
    decode.file = file;
    decode.png = url.find(".png") != std::string::npos;
    decode.bound = CustomTools::cachedImageBound();
    decode.size = size;
    decode.size.maxPixels = decode.bound.maxPixels;
    decode.size.maxSide = decode.bound.maxSide;
    decode.scale = kit::Screen::mainScreen().scale();
    decode.want = std::move(want);
    decode.done = std::move(done);
    return decode;
}

std::string asText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}

std::string CustomTools::getImagePathWithName(const std::string& name)
{
    if (!isPlainFileName(name))
        return {};
    return (documentsFolder("image") / name).string();
}

std::optional<std::string> CustomTools::saveData(const std::optional<std::string>& data, const std::string& withName)
{
    if (!data)
        return std::nullopt;
    std::string path = getImagePathWithName(withName);
    if (path.empty() || !kit::writeHomeFile(path, *data))
        return std::nullopt;
    return path;
}

std::optional<std::string> CustomTools::saveImage(
    const std::shared_ptr<const kit::Image>& image, const std::string& withName)
{
    if (!image)
        return std::nullopt;
    auto png = image->pngData();
    if (!png)
        return std::nullopt;
    return saveData(asText(*png), withName);
}

std::shared_ptr<kit::Image> CustomTools::readImageWithUrl(const std::string& name)
{
    std::string path = getImagePathWithName(name);
    if (path.empty())
        return nullptr;
    return decodeFile(path, 1, kit::Screen::mainScreen().longerSidePixels());
}

void CustomTools::readImageWithUrl(const std::string& name, std::function<void(std::shared_ptr<kit::Image>)> completion)
{
    std::string path = getImagePathWithName(name);
    if (path.empty()) {
        kit::MainQueue::async([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    decodeFileInBackground(path, 1, kit::Screen::mainScreen().longerSidePixels(), std::move(completion));
}

void CustomTools::deleteFileWithPath(const std::string& path)
{
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove_all(path, ec);
}

namespace {

// The list of the texts from `from` on as a saved list's file; none when it would not be
// read back (past the saved lists' size, or past what the property-list reader takes).
std::optional<std::string> savedListFile(const std::vector<std::string>& list, std::size_t from)
{
    nlohmann::json array = std::vector<std::string>(list.begin() + static_cast<std::ptrdiff_t>(from), list.end());
    auto xml = kit::PropertyList::toXML(array);
    if (!xml || xml->size() > CustomTools::kSavedListMaxBytes || !kit::PropertyList::parse(*xml))
        return std::nullopt;
    return std::move(*xml);
}

}

bool CustomTools::saveDataList(const std::vector<std::string>& list, const std::string& withName)
{
    if (!isPlainFileName(withName))
        return false;
    fs::path path = documentsFolder("dataList") / withName;
    // The new list replaces the old one in a single rename: removing the old file first
    // would lose the list to a crash in between. A list past what may be read back would be
    // set aside at the next read, so the newest texts that may are written instead: what
    // fits grows with every text left out, so the fewest to leave out are found by halving.
    auto xml = savedListFile(list, 0);
    std::size_t leftOut = 0;
    if (!xml) {
        std::size_t fits = list.size();
        std::size_t fails = 0;
        while (fits - fails > 1) {
            std::size_t middle = fails + (fits - fails) / 2;
            (savedListFile(list, middle) ? fits : fails) = middle;
        }
        xml = savedListFile(list, fits);
        leftOut = fits;
    }
    // The texts themselves are what the person searched for, and a list may be long: the log
    // says how many there are.
    kit::log("write array of ", list.size() - leftOut, " texts to ", withName,
        leftOut ? "; the oldest " + std::to_string(leftOut) + " are left out to keep it within its bound" : "");
    return xml && kit::writeHomeFile(path, *xml);
}

std::optional<std::vector<std::string>> CustomTools::readSavedDataListWithName(const std::string& name)
{
    fs::path folder = kit::Directories::documents() / "dataList";
    std::error_code ec;
    if (!isPlainFileName(name) || !fs::is_directory(folder, ec))
        return std::nullopt;
    fs::path path = folder / name;
    // A FIFO, a directory, a device or a file past what a saved list may take in the list's
    // place is set aside by the door itself, unread.
    auto file = kit::readHomeFile(path, kSavedListMaxBytes);
    if (!file.isRead())
        return std::nullopt;
    auto value = kit::PropertyList::parse(file.bytes);
    if (!value || !value->is_array()) {
        // A list that is not a property list of texts, or one that would expand past what a
        // saved list may hold, is kept aside for whoever wants to look into it; the next save
        // starts a new one.
        kit::log("saved list ", name, ": ", value ? std::string("not a list") : value.error().message);
        (void)kit::setDamagedFileAside(path);
        return std::nullopt;
    }
    kit::log("read array of ", value->size(), " items from ", name);
    std::vector<std::string> list;
    for (const auto& item : *value)
        if (item.is_string())
            list.push_back(item.get<std::string>());
    return list;
}

std::uint64_t CustomTools::freeDiskSpace()
{
    struct statvfs info { };
    if (::statvfs(kit::Directories::home().c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool CustomTools::addSkipBackupAttributeToItemAtURL(const fs::path& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return false;
    // The picture cache is marked at every use, so a mark that cannot be set (a read-only
    // home) would fill the log: a path's failure is logged once, and again only after the
    // mark has worked in between. The database marks its file from any thread.
    static std::mutex mutex;
    static std::set<std::string> failing;
    bool marked = ::setxattr(path.c_str(), kSkipBackupAttribute, "1", 1, 0) == 0;
    int error = errno;
    std::lock_guard lock(mutex);
    if (marked) {
        failing.erase(path.string());
        return true;
    }
    if (failing.insert(path.string()).second)
        kit::log("Error excluding ", path.filename().string(), " from backup ", std::strerror(error));
    return false;
}

std::string CustomTools::defaultCachePath()
{
    // Beside Caches, not inside it: Library/Caches.cachedImage.
    fs::path path = kit::Directories::caches();
    path += ".cachedImage";
    addSkipBackupAttributeToItemAtURL(path);
    return path.string();
}

std::string CustomTools::imageCachePath(const std::string& url)
{
    return defaultCachePath() + "/" + Md5Tools::MD5Hash(url);
}

kit::DecodeSize CustomTools::cachedImageBound()
{
    // The bound of a received chat picture (ReceivedFile::Bounds): the screen of the device
    // profile in pixels, turned either way.
    const auto& profile = kit::Device::currentDevice().profile();
    auto width = static_cast<std::int64_t>(std::ceil(profile.screenSize.width * profile.scale));
    auto height = static_cast<std::int64_t>(std::ceil(profile.screenSize.height * profile.scale));
    return kit::DecodeSize { 0, 0, width * height, static_cast<int>(std::max(width, height)) };
}

std::shared_ptr<kit::Image> CustomTools::readImageFromFileWithPath(const std::string& url)
{
    auto file = cachedImageFile(url);
    if (!file)
        return nullptr;
    // Cached pictures come from the network, where they are decoded at the screen's scale.
    return decodeCachedFile(file->path, kit::Screen::mainScreen().scale(), cachedImageBound());
}

bool CustomTools::readImageFromFileWithPath(const std::string& url,
    std::function<void(std::shared_ptr<kit::Image>)> completion, PictureQueue::WantFunction want)
{
    return readImageFromFileWithPath(url, kit::DecodeSize {}, std::move(completion), std::move(want));
}

bool CustomTools::readImageFromFileWithPath(const std::string& url, const kit::DecodeSize& size,
    std::function<void(std::shared_ptr<kit::Image>)> completion, PictureQueue::WantFunction want)
{
    auto file = cachedImageFile(url);
    if (!file)
        return false;
    PictureQueue::shared().addRead(file->bytes,
        cachedPictureDecode(url, file->path, size, std::move(want),
            [completion = std::move(completion)](
                kit::Result<std::shared_ptr<kit::Image>> picture) { completion(picture ? *picture : nullptr); }));
    return true;
}

void CustomTools::writeImageToFile(std::shared_ptr<const kit::Image> image, const std::string& imagePath)
{
    if (!image)
        return;
    PictureQueue::shared().addWrite(
        std::move(image), imageCachePath(imagePath), imagePath.find(".png") != std::string::npos, cachedImageBound());
}

void CustomTools::cacheDownloadedImage(std::string bytes, const std::string& url, const kit::DecodeSize& size,
    PictureQueue::WantFunction want, PictureQueue::Completion done)
{
    PictureQueue::shared().addDownload(
        std::move(bytes), cachedPictureDecode(url, imageCachePath(url), size, std::move(want), std::move(done)));
}

void CustomTools::clearCachedImage()
{
    PictureQueue::shared().addClear(defaultCachePath());
}

}
