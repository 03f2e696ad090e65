/*
 * Puts and recognises odd filesystem objects (FIFOs, directories, links, sockets, sparse oversized
 * files) at a path, makes a scratch folder beside a home, and lists the set-aside copies of a
 * file. makeOddFile always clears the path first, and isOddFile checks the result with lstat.
 */
#include "support/OddFiles.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace zun::test {

namespace fs = std::filesystem;

bool makeOddFile(const fs::path& path, OddKind kind, std::uint64_t oversizedBytes)
{
    std::error_code ec;
    // Errors here are ignored; a path that could not be cleared makes the creation below fail
    // instead.
    fs::remove_all(path, ec);
    fs::create_directories(path.parent_path(), ec);
    switch (kind) {
    case OddKind::Fifo:
        return ::mkfifo(path.c_str(), 0600) == 0;
    case OddKind::Directory:
        return fs::create_directory(path, ec);
    case OddKind::DeviceLink:
        return ::symlink("/dev/zero", path.c_str()) == 0;
    case OddKind::DanglingLink:
        // The link points at a sibling name that this function never creates.
        return ::symlink((path.parent_path() / "nothing-here").c_str(), path.c_str()) == 0;
    case OddKind::Socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The path must fit with room for its terminating NUL, so a length equal to the array size
        // is rejected.
        if (path.native().size() >= sizeof address.sun_path)
            return false;
        std::strcpy(address.sun_path, path.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // The socket's file stays when its descriptor closes; nothing listens behind it.
        bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case OddKind::Oversized: {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Sparse: as large as asked without taking the disk.
        bool sized = ::ftruncate(fd, static_cast<off_t>(oversizedBytes)) == 0;
        ::close(fd);
        // With the default of 0 bytes the file is empty, and isOddFile then rejects it because it
        // requires st_size > 0.
        return sized;
    }
    }
    return false;
}

bool isOddFile(const fs::path& path, OddKind kind)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return false;
    switch (kind) {
    case OddKind::Fifo:
        return S_ISFIFO(status.st_mode);
    case OddKind::Directory:
        return S_ISDIR(status.st_mode);
    case OddKind::DeviceLink:
    case OddKind::DanglingLink:
        // Both link kinds pass as soon as the path is a link, whatever the link's target.
        return S_ISLNK(status.st_mode);
    case OddKind::Socket:
        return S_ISSOCK(status.st_mode);
    case OddKind::Oversized:
        return S_ISREG(status.st_mode) && status.st_size > 0;
    }
    return false;
}

FolderOutsideTheHome::FolderOutsideTheHome(const fs::path& home)
    : path(home.parent_path() / (home.filename().string() + "-outside"))
{
    fs::create_directories(path);
}

FolderOutsideTheHome::~FolderOutsideTheHome()
{
    std::error_code ignored;
    // Removal failures are swallowed, so the destructor never throws.
    fs::remove_all(path, ignored);
}

std::vector<fs::path> setAsideCopies(const fs::path& folder, const std::string& name)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // The scan is not recursive; an error stops it quietly and returns what was found up to then.
    // A name of "log" matches "log.damaged-2".
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().starts_with(name + ".damaged-"))
            found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

}
