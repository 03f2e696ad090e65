#pragma once
// The app's private directories under ZUN_HOME (default $XDG_DATA_HOME/zun): Documents,
// Library/Caches, Library/Preferences and tmp, as on the phone. Each is created on first use.
// They hold chat messages, account ids and received pictures, so ZUN_HOME and each of them
// is owner-only (0700), also when an older install made them readable by every user; the
// files written through this header are 0600.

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
// to a temporary file beside it, is flushed, and replaces the old file by rename. The file
// is always owner-only (0600); `ownerOnly` is kept for the callers that say so explicitly.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& data, bool ownerOnly = true);
// Makes `path` an owner-only file (0600) before another library writes into it: creates it
// empty when missing, else takes away every other user's access.
void makeOwnerOnlyFile(const std::filesystem::path& path);
// Reads a whole file; none when it cannot be read.
[[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& path);

}
