#pragma once
// What the uploader needs of the phone besides the network: the free disk space, the
// screen's size in points and the toast. Each is a replaceable function so that tests can
// try a full disk or another screen; the standard ones are the toolbox's free space,
// the kit's main screen and the toolbox's toast.

#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zun {

struct UploadPlatform {
    // Free bytes of the file system that holds the app's home directory.
    std::function<std::uint64_t()> freeDiskSpace;
    std::function<kit::Size()> screenSize;
    std::function<void(const std::string&)> showTip;

    [[nodiscard]] static UploadPlatform standard();
};

}
