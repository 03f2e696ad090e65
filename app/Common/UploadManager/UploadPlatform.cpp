#include "Common/UploadManager/UploadPlatform.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Screen.h"

#include <filesystem>

namespace zun {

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
    platform.screenSize = [] { return kit::Screen::mainScreen().bounds().size; };
    platform.showTip = [](const std::string& text) { kit::log("tip: ", text); };
    return platform;
}

}
