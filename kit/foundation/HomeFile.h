#pragma once
// The one door for the files of the home (ZUN_HOME): every reader and writer of a file the
// client keeps there (settings, user defaults, keychain, saved lists, the database and its
// companions, the window's remembered scale, received pictures and voices) goes through it.
//
// Reading opens without blocking (O_NONBLOCK, O_NOCTTY, O_CLOEXEC) and looks at what was
// opened: only a regular file (after following links) whose size is within the bound of its
// kind is read, whole, and one that grows past the bound while it is read is refused as
// well. Anything else found in its place (a FIFO, a directory, a device or a link to one, a
// socket, a dangling link, an oversized file, one that cannot be opened) is set aside as a
// damaged file is, renamed to "<name>.damaged-<seconds>" with one log line, and the caller
// goes on with a fresh one. Nothing outside the home is ever renamed.
//
// Writing is atomic (writeFileAtomically) and never follows a link or a path that leads
// outside the home; a directory standing in the file's place is set aside first.
//
// Another library's file (SQLite's database with its "-wal", "-journal" and "-shm") is
// admitted before that library opens it: admitHomeFile() accepts it when it is absent or a
// regular file within its bound; anything else is set aside together with its companions,
// and the library then makes a fresh one. A companion that is not a regular file holds
// nothing of the file's and is set aside alone; one past the bound goes with its file.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// What the door found at a file's place.
enum class HomeFileState {
    // Nothing is there: the caller starts with a fresh file.
    Absent,
    // A regular file within its bound; a read holds its bytes.
    Regular,
    // Something else was there and is now kept aside; the caller starts with a fresh file.
    SetAside,
    // Something else is there and could not be set aside (a read-only home, a path outside
    // the home), or a regular file could not be read for a passing reason: nothing of it is
    // used, and it is left where it is.
    Refused,
};

// The outcome of admitting a file: what was found and, when it was set aside, where it went.
struct HomeFileCheck {
    HomeFileState state = HomeFileState::Absent;
    std::optional<std::filesystem::path> aside;
};

// The outcome of reading a file: as admitting it, with the whole file when it is Regular.
struct HomeFileContents {
    HomeFileState state = HomeFileState::Absent;
    std::optional<std::filesystem::path> aside;
    std::string bytes;

    [[nodiscard]] bool isRead() const { return state == HomeFileState::Regular; }
};

// Reads a whole file of the home of at most `maxBytes` bytes, as the header says.
[[nodiscard]] HomeFileContents readHomeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Checks a file of the home, and its companions ("<path><suffix>"), before another library
// opens it: Absent or Regular when that library may open it, SetAside when the file was set
// aside (with its companions) and a fresh one is to be made, Refused when it must not be
// opened at all. Reads nothing.
[[nodiscard]] HomeFileCheck admitHomeFile(
    const std::filesystem::path& path, std::uint64_t maxBytes, std::initializer_list<const char*> companions = {});

// Writes a file of the home atomically (a crash leaves the old or the new content), owner-only
// (0600). False, logged, when the path leads outside the home or the file cannot be written.
bool writeHomeFile(const std::filesystem::path& path, std::string_view data);

// Whether `path` lies inside the home once every link of its existing folders is followed.
[[nodiscard]] bool isInsideHome(const std::filesystem::path& path);

// Reads a whole regular file of at most `maxBytes` bytes anywhere (the bundle's resources,
// a file the person chose), without blocking and without setting anything aside: none when
// it is missing, not a regular file, larger than the bound or unreadable.
[[nodiscard]] std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes);

}
