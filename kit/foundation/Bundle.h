#pragma once
// The app bundle, in place of the phone's main bundle: the repository's resources/ folder
// (or $ZUN_RESOURCES), then the pictures the build draws into its own resources/ folder
// from resources/art. Finds resources by name and type anywhere below it, as the phone's
// flat bundle does, pictures by name in their "@2x" form first, reads property lists and
// the app's version from Info.plist.

#include "kit/foundation/Error.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// A picture file of the bundle with the scale its name says ("@2x" is 2, else 1).
struct ImageResource {
    std::filesystem::path path;
    double scale = 1;
};

class Bundle {
public:
    [[nodiscard]] static Bundle& main();

    [[nodiscard]] std::filesystem::path resourcePath() const;
    // The file "name.type" (or "name" when type is empty); none when the bundle has none.
    // A file directly in the folder wins over one of the same name in a subfolder.
    [[nodiscard]] std::optional<std::filesystem::path> pathForResource(
        std::string_view name, std::string_view type) const;
    // "name@2x.png" (scale 2), else "name.png"; a name may carry its ".png" or ".jpg".
    [[nodiscard]] std::optional<ImageResource> imageNamed(std::string_view name) const;
    // The property list "name.plist".
    [[nodiscard]] Result<nlohmann::json> propertyList(std::string_view name) const;
    // A text of Info.plist; empty when it is missing.
    [[nodiscard]] std::string infoString(const std::string& key) const;
    // "CFBundleShortVersionString" of Info.plist.
    [[nodiscard]] std::string version() const;

    // Points the bundle at exactly one other folder (tests); an empty path goes back to the
    // default folders.
    void setResourcePath(const std::filesystem::path& path);

    ~Bundle();

private:
    Bundle();
    struct State;
    std::unique_ptr<State> m_state;
};

}
