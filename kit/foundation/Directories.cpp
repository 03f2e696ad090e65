#include "kit/foundation/Directories.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Log.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <string_view>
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

// Kept for the life of the process: work still running on a background queue while the
// program exits (a picture being written to the cache) asks for the home after the statics
// are gone.
fs::path& homeSlot()
{
    static auto* home = new fs::path;
    return *home;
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

// The marker between a file's name and the process and count of writeFileAtomically's
// temporary file beside it.
constexpr std::string_view kTemporaryMarker = ".tmp-";
// What the HTTP client's downloads write to beside their destination until they are whole.
constexpr std::string_view kDownloadMarker = ".part-";

// Creates one directory owner-only, or takes other users' access away from it when it
// exists.
void makeOwnerOnlyLevel(const fs::path& path)
{
    std::error_code ec;
    if (::mkdir(path.c_str(), 0700) != 0 && errno == EEXIST)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
}

// Creates one of the directories under ZUN_HOME, or ZUN_HOME itself, owner-only. Only the
// parents above ZUN_HOME keep the usual permissions: they are the user's, not the app's.
fs::path ensure(const fs::path& path)
{
    std::error_code ec;
    if (path.has_parent_path() && !fs::exists(path.parent_path(), ec))
        fs::create_directories(path.parent_path(), ec);
    makeOwnerOnlyLevel(path);
    return path;
}

// The process id in a name "<name>.tmp-<pid>-<n>", none for any other name.
std::optional<pid_t> temporaryFileWriter(std::string_view name)
{
    auto temporary = name.rfind(kTemporaryMarker);
    auto download = name.rfind(kDownloadMarker);
    bool isDownload
        = download != std::string_view::npos && (temporary == std::string_view::npos || download > temporary);
    auto marker = isDownload ? download : temporary;
    if (marker == std::string_view::npos || marker == 0)
        return std::nullopt;
    auto rest = name.substr(marker + (isDownload ? kDownloadMarker : kTemporaryMarker).size());
    auto dash = rest.find('-');
    auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
        return std::nullopt;
    pid_t pid = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (error != std::errc() || pid <= 0)
        return std::nullopt;
    return pid;
}

bool processRuns(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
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

int createTemporaryFileBeside(const fs::path& path, fs::path& temporary)
{
    std::error_code ec;
    if (path.has_parent_path() && !fs::is_directory(path.parent_path(), ec))
        makeOwnerOnlyDirectory(path.parent_path());
    temporary = path;
    // A name of its own for every write, so that two threads writing the same file at once
    // (two views caching one picture) never share a temporary file.
    static std::atomic<unsigned long> writes { 0 };
    temporary += std::string(kTemporaryMarker) + std::to_string(::getpid()) + "-" + std::to_string(++writes);
    // The temporary file is always a new one: whatever a killed run or anyone else left
    // under its name (a link, a FIFO) is neither followed nor waited on.
    return ::open(
        temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
}

bool writeFileAtomically(const fs::path& path, std::string_view data, bool ownerOnly)
{
    // Every file the app writes holds something of its user's, so it is never readable by
    // others; the flag only documents that at the call.
    (void)ownerOnly;
    fs::path temp;
    int fd = createTemporaryFileBeside(path, temp);
    if (fd < 0)
        return false;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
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
    // Opened for reading, without blocking: a FIFO or a device in the file's place is neither
    // waited on nor written to, and only a regular file has its permissions changed.
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat status { };
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        (void)::fchmod(fd, 0600);
    ::close(fd);
}

std::optional<std::string> readFile(const fs::path& path)
{
    // Tests and tools read what they wrote themselves; the client's files go through
    // readHomeFile. A FIFO or a device is still never waited on or read for ever.
    return readRegularFile(path, std::numeric_limits<std::uint32_t>::max());
}

fs::path makeOwnerOnlyDirectory(const fs::path& path)
{
    std::error_code ec;
    if (path.has_parent_path() && path.parent_path() != path && !fs::exists(path.parent_path(), ec))
        makeOwnerOnlyDirectory(path.parent_path());
    makeOwnerOnlyLevel(path);
    return path;
}

namespace {

bool somethingIsAt(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Renames the file and its companions beside themselves; `what` says why in the log line.
std::optional<fs::path> renameAside(
    const fs::path& path, std::string_view what, std::initializer_list<const char*> suffixes)
{
    auto stamp = std::to_string(static_cast<long long>(Clock::current().now()));
    std::string name = path.filename().string() + ".damaged-" + stamp;
    // A second damaged file within the same second must not replace the first one kept.
    for (int n = 2; somethingIsAt(path.parent_path() / name); ++n)
        name = path.filename().string() + ".damaged-" + stamp + "-" + std::to_string(n);
    fs::path aside = path.parent_path() / name;
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) {
        log("storage: ", path.filename().string(), " ", what, " but cannot be set aside: ", ec.message());
        return std::nullopt;
    }
    for (const char* suffix : suffixes) {
        fs::path companion = path.string() + suffix;
        std::error_code ignored;
        if (somethingIsAt(companion))
            fs::rename(companion, aside.string() + suffix, ignored);
    }
    log("storage: ", path.filename().string(), " ", what, "; it is kept as ", name);
    return aside;
}

}

std::optional<fs::path> setDamagedFileAside(const fs::path& path, std::initializer_list<const char*> suffixes)
{
    return renameAside(path, "was damaged", suffixes);
}

std::optional<fs::path> setFileAside(
    const fs::path& path, std::string_view what, std::initializer_list<const char*> suffixes)
{
    return renameAside(path, "is " + std::string(what), suffixes);
}

void removeQuietly(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

std::size_t removeLeftoverTemporaryFiles(const fs::path& folder)
{
    std::size_t removed = 0;
    std::error_code ec;
    // Symbolic links are not followed: everything the app writes lies inside its home.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored))
            continue;
        auto writer = temporaryFileWriter(it->path().filename().string());
        if (!writer || *writer == ::getpid() || processRuns(*writer))
            continue;
        if (fs::remove(it->path(), ignored))
            ++removed;
    }
    return removed;
}

}
