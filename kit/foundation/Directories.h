#pragma once
// The app's private directories under ZUN_HOME (default $XDG_DATA_HOME/zun): Documents,
// Library/Caches, Library/Preferences and tmp, as on the phone. Each is created on first use.
// They hold chat messages, account ids and received pictures, so ZUN_HOME and each of them
// is owner-only (0700), also when an older install made them readable by every user; the
// files written through this header are 0600.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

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
bool writeFileAtomically(const std::filesystem::path& path, std::string_view data, bool ownerOnly = true);
// Creates the temporary file of a write that replaces `path` when it is whole: a new name
// beside it ("<name>.tmp-<pid>-<n>", which removeLeftoverTemporaryFiles knows), created
// exclusively and owner-only, never through a link and without blocking, its folder made
// first when it is missing. The open descriptor, or -1 with errno set; `temporary` gets its
// path.
int createTemporaryFileBeside(const std::filesystem::path& path, std::filesystem::path& temporary);
// Makes `path` an owner-only file (0600) before another library writes into it: creates it
// empty when missing, else takes away every other user's access. Never blocks, and leaves
// anything but a regular file as it is (admitHomeFile in HomeFile.h sets those aside).
void makeOwnerOnlyFile(const std::filesystem::path& path);
// Reads a whole file; none when it cannot be read.
[[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& path);
// Removes a file if there is one and ignores a failure: for temporary and refused files
// whose removal nothing waits on.
void removeQuietly(const std::filesystem::path& path);

// Makes `path` an owner-only directory (0700) of the app's: creates it and its missing
// parents owner-only, or takes every other user's access away from the directory when it
// exists, also when an older install made it readable by everyone. Returns the path.
std::filesystem::path makeOwnerOnlyDirectory(const std::filesystem::path& path);

// Keeps a damaged file for whoever wants to look into it: renames it beside itself as
// "<name>.damaged-<seconds since 1970>" (with "-2", "-3"... when that name is taken), moves
// the companion files named by `suffixes` ("<name><suffix>") along with it, and logs one
// line naming what was damaged. Returns the new path; none, also logged, when the file
// could not be renamed.
std::optional<std::filesystem::path> setDamagedFileAside(
    const std::filesystem::path& path, std::initializer_list<const char*> suffixes = {});
// As setDamagedFileAside, for a file that is set aside for what it is rather than for what it
// holds: the log line says `what` ("a FIFO", "a directory") in place of "damaged".
std::optional<std::filesystem::path> setFileAside(
    const std::filesystem::path& path, std::string_view what, std::initializer_list<const char*> suffixes = {});

// Removes the temporary files of writeFileAtomically and of the HTTP client's downloads
// under `folder` that a killed run left behind ("<name>.tmp-<pid>-<n>" and
// "<name>.part-<pid>-<n>" of a process that is gone). Files of this process
// and of any process still running are left alone, since their writes may be under way.
// Walks the whole folder, so it belongs on a background queue. Returns how many went.
std::size_t removeLeftoverTemporaryFiles(const std::filesystem::path& folder);

}
