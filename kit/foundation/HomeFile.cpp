#include "kit/foundation/HomeFile.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

namespace {

// What stands at a file's place before anything is read from it.
struct Found {
    enum class Kind { Absent, Regular, Odd, Passing };
    Kind kind = Kind::Absent;
    // What the odd thing is, for the log line ("a FIFO", "larger than ...").
    std::string what;
    std::uint64_t size = 0;
    // An odd file that is a regular file past its bound.
    bool oversized = false;
};

Found odd(std::string what)
{
    return { Found::Kind::Odd, std::move(what), 0, false };
}

Found passing(int error)
{
    return { Found::Kind::Passing, std::strerror(error), 0, false };
}

std::string kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file";
}

Found oversized(std::uint64_t size, std::uint64_t maxBytes)
{
    return { Found::Kind::Odd,
        "larger (" + std::to_string(size) + " bytes) than its bound of " + std::to_string(maxBytes) + " bytes", size,
        true };
}

// Errors that say nothing about the file itself: it is left alone and tried again later.
bool isPassing(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR || error == EIO || error == EAGAIN;
}

// Looks at a path without opening it: stat follows links and never blocks, so a FIFO or a
// device is known before anything waits on it or wakes it.
Found look(const fs::path& path, std::uint64_t maxBytes)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0) {
        int error = errno;
        struct stat link { };
        if (error == ENOENT)
            return ::lstat(path.c_str(), &link) == 0 ? odd("a link to nothing") : Found {};
        if (error == ELOOP)
            return odd("a loop of links");
        if (error == ENOTDIR || isPassing(error))
            return passing(error);
        return odd(std::string("a file that cannot be looked at (") + std::strerror(error) + ")");
    }
    if (!S_ISREG(status.st_mode)) {
        struct stat link { };
        bool linked = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        return odd((linked ? "a link to " : "") + kindOfMode(status.st_mode));
    }
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxBytes)
        return oversized(size, maxBytes);
    return { Found::Kind::Regular, {}, size, false };
}

// Reads the regular file at `path` whole, at most `maxBytes` of it. The descriptor is looked
// at again once open, since the file may have been replaced since it was looked at.
Found readWhole(const fs::path& path, std::uint64_t maxBytes, std::string& bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT)
            return {};
        if (isPassing(error))
            return passing(error);
        return odd(std::string("a file that cannot be opened (") + std::strerror(error) + ")");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return passing(errno);
    if (!S_ISREG(status.st_mode))
        return odd(kindOfMode(status.st_mode));
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxBytes)
        return oversized(size, maxBytes);
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(size));
    // One byte past the bound is asked for, so that a file that grows past it while it is
    // read is known.
    std::vector<char> buffer(64 * 1024);
    while (true) {
        std::uint64_t room = maxBytes + 1 - bytes.size();
        ssize_t n = ::read(fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), room)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return passing(errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {
            bytes.clear();
            Found grown = oversized(maxBytes + 1, maxBytes);
            grown.what = "growing past its bound of " + std::to_string(maxBytes) + " bytes while it is read";
            return grown;
        }
    }
    return { Found::Kind::Regular, {}, bytes.size(), false };
}

// Sets an odd file aside when it lies inside the home; what lies outside is never renamed.
HomeFileCheck setOddFileAside(
    const fs::path& path, const std::string& what, std::initializer_list<const char*> companions)
{
    if (!isInsideHome(path)) {
        log("storage: ", path.string(), " is ", what, "; it lies outside the home and is left alone");
        return { HomeFileState::Refused, std::nullopt };
    }
    auto aside = setFileAside(path, what, companions);
    return { aside ? HomeFileState::SetAside : HomeFileState::Refused, aside };
}

HomeFileCheck checkOf(const Found& found)
{
    return { found.kind == Found::Kind::Regular ? HomeFileState::Regular
            : found.kind == Found::Kind::Absent ? HomeFileState::Absent
                                                : HomeFileState::Refused,
        std::nullopt };
}

}

bool isInsideHome(const fs::path& path)
{
    if (!path.has_filename() || path.filename() == "." || path.filename() == "..")
        return false;
    std::error_code error;
    auto home = fs::weakly_canonical(Directories::home(), error);
    if (error)
        return false;
    // The folders are followed through their links; the file's own name is not, since a
    // write replaces a link there rather than writing through it.
    auto folder = fs::weakly_canonical(fs::absolute(path, error).parent_path(), error);
    if (error)
        return false;
    auto [homeEnd, folderAt] = std::mismatch(home.begin(), home.end(), folder.begin(), folder.end());
    // A trailing separator of the home reads as one empty last part.
    return homeEnd == home.end() || (std::next(homeEnd) == home.end() && homeEnd->empty());
}

HomeFileContents readHomeFile(const fs::path& path, std::uint64_t maxBytes)
{
    HomeFileContents contents;
    Found found = look(path, maxBytes);
    if (found.kind == Found::Kind::Regular)
        found = readWhole(path, maxBytes, contents.bytes);
    if (found.kind == Found::Kind::Odd) {
        auto check = setOddFileAside(path, found.what, {});
        contents.state = check.state;
        contents.aside = check.aside;
        contents.bytes.clear();
        return contents;
    }
    if (found.kind == Found::Kind::Passing)
        log("storage: ", path.filename().string(), " cannot be read now (", found.what, ")");
    contents.state = checkOf(found).state;
    if (!contents.isRead())
        contents.bytes.clear();
    return contents;
}

HomeFileCheck admitHomeFile(const fs::path& path, std::uint64_t maxBytes, std::initializer_list<const char*> companions)
{
    Found file = look(path, maxBytes);
    if (file.kind == Found::Kind::Odd)
        return setOddFileAside(path, file.what, companions);
    for (const char* suffix : companions) {
        fs::path companion = path.string() + suffix;
        Found found = look(companion, maxBytes);
        if (found.kind != Found::Kind::Odd)
            continue;
        // A log past the bound belongs to its file, and they are kept aside together; a
        // companion of another kind holds nothing of the file's and goes alone.
        if (found.oversized && file.kind == Found::Kind::Regular)
            return setOddFileAside(path,
                "beside a companion " + fs::path(companion).filename().string() + " that is " + found.what, companions);
        auto check = setOddFileAside(companion, found.what, {});
        if (check.state == HomeFileState::Refused)
            return check;
    }
    return checkOf(file);
}

bool writeHomeFile(const fs::path& path, std::string_view data)
{
    if (!isInsideHome(path)) {
        log("storage: ", path.filename().string(), " is not written: its path leads outside the home");
        return false;
    }
    // A rename cannot replace a directory; one in the file's place is kept aside as it is.
    struct stat status { };
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && !setFileAside(path, "a directory"))
        return false;
    return writeFileAtomically(path, data);
}

std::optional<std::string> readRegularFile(const fs::path& path, std::uint64_t maxBytes)
{
    std::string bytes;
    if (look(path, maxBytes).kind != Found::Kind::Regular
        || readWhole(path, maxBytes, bytes).kind != Found::Kind::Regular)
        return std::nullopt;
    return bytes;
}

}
