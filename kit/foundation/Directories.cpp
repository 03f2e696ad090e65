#include "kit/foundation/Directories.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace fs = std::filesystem;

namespace {

std::mutex& homeMutex()
{
    static std::mutex mutex;
    return mutex;
}

fs::path& homeSlot()
{
    static fs::path home;
    return home;
}

fs::path defaultHome()
{
    if (const char* env = std::getenv("ZUN_HOME"); env && *env)
        return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "zun";
    if (const char* user = std::getenv("HOME"); user && *user)
        return fs::path(user) / ".local/share/zun";
    return fs::temp_directory_path() / "zun";
}

// Creates one of the app's own directories owner-only, and takes other users' access away
// from one that exists. Only the parents above ZUN_HOME keep the usual permissions: they
// are the user's, not the app's.
fs::path ensure(const fs::path& path)
{
    std::error_code ec;
    if (path.has_parent_path() && !fs::exists(path.parent_path(), ec))
        fs::create_directories(path.parent_path(), ec);
    if (::mkdir(path.c_str(), 0700) != 0 && errno == EEXIST)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
    return path;
}

}

fs::path Directories::home()
{
    std::lock_guard lock(homeMutex());
    if (homeSlot().empty())
        homeSlot() = defaultHome();
    return ensure(homeSlot());
}

void Directories::setHome(const fs::path& home)
{
    std::lock_guard lock(homeMutex());
    homeSlot() = home;
}

fs::path Directories::documents()
{
    return ensure(home() / "Documents");
}
fs::path Directories::library()
{
    return ensure(home() / "Library");
}
fs::path Directories::caches()
{
    return ensure(library() / "Caches");
}
fs::path Directories::preferences()
{
    return ensure(library() / "Preferences");
}
fs::path Directories::tmp()
{
    return ensure(home() / "tmp");
}

bool writeFileAtomically(const fs::path& path, const std::string& data, bool ownerOnly)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    // A name of its own for every write, so that two threads writing the same file at once
    // (two views caching one picture) never share a temporary file.
    static std::atomic<unsigned long> writes { 0 };
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++writes);
    // Every file the app writes holds something of its user's, so it is never readable by
    // others; the flag only documents that at the call.
    (void)ownerOnly;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void makeOwnerOnlyFile(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}
