#pragma once
// Things that may stand where the client keeps a file of its home: a FIFO, a directory, a
// link to an endless device, a dangling link, a socket and a regular file past its bound,
// for the tables that give each reader and writer each of them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zun::test {

enum class OddKind { Fifo, Directory, DeviceLink, DanglingLink, Socket, Oversized };

struct OddFile {
    OddKind kind;
    const char* name;
};

inline constexpr OddFile kOddFiles[] = {
    { OddKind::Fifo, "FIFO" },
    { OddKind::Directory, "directory" },
    { OddKind::DeviceLink, "link to /dev/zero" },
    { OddKind::DanglingLink, "dangling link" },
    { OddKind::Socket, "socket" },
    { OddKind::Oversized, "oversized file" },
};

// Puts a thing of the kind at `path`, replacing what is there; an oversized file is a
// sparse regular file of `oversizedBytes` bytes. False when it could not be made.
bool makeOddFile(const std::filesystem::path& path, OddKind kind, std::uint64_t oversizedBytes = 0);

// Whether `path` holds a thing of the kind, as makeOddFile made it (links not followed).
[[nodiscard]] bool isOddFile(const std::filesystem::path& path, OddKind kind);

// A folder beside a test's home, outside it, for the files that links of the home lead to;
// made at once, and removed with what it holds when the value goes.
struct FolderOutsideTheHome {
    explicit FolderOutsideTheHome(const std::filesystem::path& home);
    ~FolderOutsideTheHome();
    FolderOutsideTheHome(const FolderOutsideTheHome&) = delete;
    FolderOutsideTheHome& operator=(const FolderOutsideTheHome&) = delete;

    std::filesystem::path path;
};

// The names in `folder` that start with "<name>.damaged-": where a file was set aside.
[[nodiscard]] std::vector<std::filesystem::path> setAsideCopies(
    const std::filesystem::path& folder, const std::string& name);

}
