/*
 * Resolves a picture name to a file under the "resources" directory beneath ZUN_SOURCE_DIR. Empty,
 * absolute and ".."-containing names are refused, then each extension is tried with its @2x file
 * before the plain one.
 */
#include "kit/graphics/ImageResources.h"

#include <array>
#include <string>
#include <system_error>

namespace kit {

std::filesystem::path ImageResources::resourceDirectory()
{
    return std::filesystem::path(ZUN_SOURCE_DIR) / "resources";
}

std::optional<std::filesystem::path> ImageResources::pathForImage(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    std::filesystem::path relative(name);
    // A name stays inside the bundle.
    if (relative.is_absolute())
        return std::nullopt;
    for (const auto& part : relative) {
        if (part == "..")
            return std::nullopt;
    }
    std::string stem = relative.filename().string();
    std::array<std::string, 2> extensions { ".png", ".jpg" };
    std::string given = relative.extension().string();
    if (given == ".png" || given == ".jpg" || given == ".jpeg") {
        stem = relative.stem().string();
        extensions = { given, given };
    }
    std::filesystem::path directory = resourceDirectory() / relative.parent_path();
    // The error_code form keeps is_regular_file from throwing; a failed check counts as no file.
    std::error_code error;
    for (const auto& extension : extensions) {
        for (const char* suffix : { "@2x", "" }) {
            std::filesystem::path candidate = directory / (stem + suffix + extension);
            if (std::filesystem::is_regular_file(candidate, error))
                return candidate;
        }
    }
    return std::nullopt;
}

}
