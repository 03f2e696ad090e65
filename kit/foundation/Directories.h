#pragma once
// The app's private directories under ZUN_HOME (default $XDG_DATA_HOME/zun): Documents,
// Library/Caches, Library/Preferences and tmp, as on the phone. Each is created on first use.

#include <filesystem>
#include <optional>
#include <string>

namespace kit {

class Directories {
public:
    [[nodiscard]] static std::filesystem::path home();
    [[nodiscard]] static std::filesystem::path documents();
    [[nodiscard]] static std::filesystem::path library();
    [[nodiscard]] static std::filesystem::path caches();
    [[nodiscard]] static std::filesystem::path preferences();
    [[nodiscard]] static std::filesystem::path tmp();

    // Points every directory at a new home (tests give each test a fresh one).
    static void setHome(const std::filesystem::path& home);
};

// Writes a file so that a crash leaves either the old or the new content: the data goes
// to a temporary file beside it, is flushed, and replaces the old file by rename.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& data, bool ownerOnly = false);
// Reads a whole file; none when it cannot be read.
[[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& path);

}
