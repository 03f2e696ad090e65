#pragma once
// The camera of the image picker, in place of the phone's camera: the first Video4Linux2
// capture device of the machine (/dev/video0, /dev/video1 …), from which one still is
// taken through libavdevice. A machine without such a device has no camera, and the
// picker then offers the photo library alone.

#include "kit/foundation/Error.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace kit {

class Image;

class Camera {
public:
    // The first device that can capture video; none when the machine has none.
    [[nodiscard]] static std::optional<std::filesystem::path> device();
    [[nodiscard]] static bool isAvailable() { return device().has_value(); }

    // Takes one still from the device: opens it, lets a few frames pass so that the
    // exposure settles, and returns the next frame as a picture. Blocks while the device
    // works, so callers run it off the main thread.
    [[nodiscard]] static Result<std::shared_ptr<Image>> takeStill(const std::filesystem::path& device);

    // The folder searched for devices (tests point it at a folder of their own); an
    // empty path goes back to /dev.
    static void setDeviceFolder(const std::filesystem::path& folder);

    static constexpr const char* kErrorDomain = "camera";
};

}
