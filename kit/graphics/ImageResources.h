#pragma once
// Where the bundle's pictures are found by name: "icon" or "icon.png" resolves to
// resources/icon@2x.png when it exists, else resources/icon.png (JPEG files likewise).
// Private to kit/graphics until the bundle offers the same lookup.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kit {

class ImageResources {
public:
    [[nodiscard]] static std::optional<std::filesystem::path> pathForImage(std::string_view name);
    [[nodiscard]] static std::filesystem::path resourceDirectory();
};

}
