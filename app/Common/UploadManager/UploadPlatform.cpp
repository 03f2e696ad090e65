#include "Common/UploadManager/UploadPlatform.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"

#include <filesystem>

namespace zun {

namespace {

// The device profile's screen in points, until the uploader can read the kit's profile.
constexpr kit::Size kProfileScreen { 320, 568 };

}

std::uint64_t UploadPlatform::freeDiskSpaceAt(const std::string& path)
{
    std::error_code error;
    auto space = std::filesystem::space(path, error);
    if (error)
        return 0;
    return space.available;
}

UploadPlatform UploadPlatform::standard()
{
    UploadPlatform platform;
    platform.freeDiskSpace = [] { return freeDiskSpaceAt(kit::Directories::home().string()); };
    platform.screenSize = [] { return kProfileScreen; };
    platform.showTip = [](const std::string& text) { kit::log("tip: ", text); };
    return platform;
}

}
