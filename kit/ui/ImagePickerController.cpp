#include "kit/ui/ImagePickerController.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Image.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace kit {

namespace {
std::string lowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::optional<std::string> mediaTypeOf(const std::filesystem::path& path)
{
    auto ext = lowerExtension(path);
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
        return ImagePickerController::kMediaTypeImage;
    if (ext == ".mov" || ext == ".mp4" || ext == ".m4v")
        return ImagePickerController::kMediaTypeMovie;
    return std::nullopt;
}
}

std::shared_ptr<ImagePickerController> ImagePickerController::create()
{
    return std::shared_ptr<ImagePickerController>(new ImagePickerController());
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    return type != ImagePickerSourceType::Camera;
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType type)
{
    if (!isSourceTypeAvailable(type))
        return {};
    return { kMediaTypeImage, kMediaTypeMovie };
}

std::filesystem::path ImagePickerController::libraryDirectory()
{
    return Directories::home() / kLibraryFolder;
}

std::vector<std::filesystem::path> ImagePickerController::items() const
{
    std::vector<std::filesystem::path> list;
    if (!isSourceTypeAvailable(m_sourceType))
        return list;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(libraryDirectory(), ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        auto type = mediaTypeOf(entry.path());
        if (type && std::find(m_mediaTypes.begin(), m_mediaTypes.end(), *type) != m_mediaTypes.end())
            list.push_back(entry.path());
    }
    std::sort(list.begin(), list.end());
    return list;
}

bool ImagePickerController::pickItem(const std::filesystem::path& item)
{
    auto keep = self<ImagePickerController>();
    // Only what the picker offers can be picked: an item of the library folder itself.
    auto offered = items();
    if (std::find(offered.begin(), offered.end(), item) == offered.end()) {
        log("Image picker: ", item.filename().string(), " is not an item of the library");
        return false;
    }
    ImagePickerMediaInfo info;
    info.mediaType = *mediaTypeOf(item);
    info.referenceURL = item;
    if (info.mediaType == kMediaTypeImage) {
        auto image = Image::fromFile(item);
        if (!image) {
            log("Image picker: cannot read ", item.filename().string(), ": ", image.error().message);
            return false;
        }
        info.originalImage = *image;
        if (m_allowsEditing)
            info.editedImage = *image;
    } else {
        // The phone hands a movie over as a copy in tmp; the app may move or delete it.
        auto copy = Directories::tmp()
            / ("picked-" + std::to_string(static_cast<long long>(Clock::current().now() * 1000)) + "-"
                + item.filename().string());
        std::error_code ec;
        std::filesystem::copy_file(item, copy, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            log("Image picker: cannot copy ", item.filename().string(), ": ", ec.message());
            return false;
        }
        info.mediaURL = copy;
    }
    if (auto d = delegate())
        d->didFinishPickingMediaWithInfo(*this, info);
    return true;
}

void ImagePickerController::cancel()
{
    auto keep = self<ImagePickerController>();
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
}

}
