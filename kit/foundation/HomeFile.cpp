#include "kit/foundation/HomeFile.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

namespace {

// What stands at a file's place before anything is read from it.
struct Found {
    // Passing: the file could not be looked at for a reason of the moment (no descriptor
    // free, an interrupted call) or of its path (a folder on it is a file), and is left as
    // it is.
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
    // A folder on the path that is a file passes no sooner than the file it would hold is
    // written: the log says so rather than that the file cannot be read for now.
    if (error == ENOTDIR)
        return { Found::Kind::Passing, "a folder on its path is not a directory", 0, false };
    return { Found::Kind::Passing, std::string("it cannot be read now: ") + std::strerror(error), 0, false };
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

// Opens the regular file at `path` without blocking. The descriptor is looked at again once
// open, since the file may have been replaced since it was looked at; `fd` is left open only
// when the result is Regular.
Found openRegular(const fs::path& path, std::uint64_t maxBytes, int& fd)
{
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT)
            return {};
        if (isPassing(error))
            return passing(error);
        return odd(std::string("a file that cannot be opened (") + std::strerror(error) + ")");
    }
    struct stat status { };
    Found found;
    if (::fstat(fd, &status) != 0)
        found = passing(errno);
    else if (!S_ISREG(status.st_mode))
        found = odd(kindOfMode(status.st_mode));
    else if (static_cast<std::uint64_t>(status.st_size) > maxBytes)
        found = oversized(static_cast<std::uint64_t>(status.st_size), maxBytes);
    else
        found = { Found::Kind::Regular, {}, static_cast<std::uint64_t>(status.st_size), false };
    if (found.kind != Found::Kind::Regular) {
        ::close(fd);
        fd = -1;
    }
    return found;
}

Found grownPastBound(std::uint64_t maxBytes)
{
    Found grown = oversized(maxBytes + 1, maxBytes);
    grown.what = "growing past its bound of " + std::to_string(maxBytes) + " bytes while it is read";
    return grown;
}

// Reads the regular file at `path` whole, at most `maxBytes` of it.
Found readWhole(const fs::path& path, std::uint64_t maxBytes, std::string& bytes)
{
    int fd = -1;
    Found found = openRegular(path, maxBytes, fd);
    if (found.kind != Found::Kind::Regular)
        return found;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(found.size));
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
            return grownPastBound(maxBytes);
        }
    }
    return { Found::Kind::Regular, {}, bytes.size(), false };
}

// Whether `base` (made canonical) holds `path` (made canonical).
bool liesWithin(const fs::path& base, const fs::path& path)
{
    auto [baseEnd, pathAt] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
    // A trailing separator of the base reads as one empty last part.
    return baseEnd == base.end() || (std::next(baseEnd) == base.end() && baseEnd->empty());
}

// How the log names a file: by its name, or by its whole path when it names no file.
std::string shownName(const fs::path& path)
{
    return path.has_filename() ? path.filename().string() : path.string();
}

// Why the door may not take `path` for a file of the home, in the words of the log; none
// when it may. A path that names a folder (it ends in a separator, as a file name left
// empty makes it) lies inside the home as often as not, and the log says so rather than
// that it leads elsewhere.
std::optional<std::string> whyNotAHomeFile(const fs::path& path)
{
    if (!path.has_filename() || path.filename() == "." || path.filename() == "..")
        return "names a folder, not a file";
    std::error_code error;
    auto home = fs::weakly_canonical(Directories::home(), error);
    if (error)
        return "cannot be placed: the home cannot be looked at (" + error.message() + ")";
    // The folders are followed through their links; the file's own name is not, since a
    // write replaces a link there rather than writing through it.
    auto folder = fs::weakly_canonical(fs::absolute(path, error).parent_path(), error);
    if (error)
        return "cannot be placed: its folder cannot be looked at (" + error.message() + ")";
    if (!liesWithin(home, folder))
        return "leads outside the home";
    return std::nullopt;
}

// Whether a link at `path` leads to a file outside the home, which a library writing through
// it would change. A link to a file elsewhere in the home is the home's own.
bool linksOutsideHome(const fs::path& path)
{
    struct stat link { };
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    std::error_code error;
    auto target = fs::canonical(path, error);
    if (error)
        return false;
    auto home = fs::weakly_canonical(Directories::home(), error);
    return error || !liesWithin(home, target);
}

// What stands at a file's place that another library will write: as look() finds it, and a
// link that leads out of the home is odd too.
Found lookBeforeWriting(const fs::path& path, std::uint64_t maxBytes)
{
    Found found = look(path, maxBytes);
    if ((found.kind == Found::Kind::Regular || found.oversized) && linksOutsideHome(path))
        return odd("a link to a file outside the home");
    return found;
}

// Sets an odd file aside when it lies inside the home; what lies outside is never renamed,
// nor is a folder that a path without a file name names.
HomeFileCheck setOddFileAside(
    const fs::path& path, const std::string& what, std::initializer_list<const char*> companions)
{
    if (auto why = whyNotAHomeFile(path)) {
        log("storage: ", path.string(), " is ", what, "; its path ", *why, ", so it is left alone");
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
    return !whyNotAHomeFile(path);
}

bool isHomePath(const fs::path& path)
{
    std::error_code error;
    auto named = fs::absolute(path, error).lexically_normal();
    if (error)
        return false;
    // The home may be named through a link of its own, or as what that link leads to.
    auto home = fs::absolute(Directories::home(), error).lexically_normal();
    if (error)
        return false;
    auto real = fs::weakly_canonical(home, error);
    return liesWithin(home, named) || (!error && liesWithin(real, named));
}

namespace {

// Sets what `found` says is odd aside, and logs a passing failure; the check a reader gets.
HomeFileCheck settle(const fs::path& path, const Found& found)
{
    if (found.kind == Found::Kind::Odd)
        return setOddFileAside(path, found.what, {});
    if (found.kind == Found::Kind::Passing)
        log("storage: ", shownName(path), " is left as it is (", found.what, ")");
    return checkOf(found);
}

}

HomeFileContents readHomeFile(const fs::path& path, std::uint64_t maxBytes)
{
    HomeFileContents contents;
    Found found = look(path, maxBytes);
    if (found.kind == Found::Kind::Regular)
        found = readWhole(path, maxBytes, contents.bytes);
    auto check = settle(path, found);
    contents.state = check.state;
    contents.aside = check.aside;
    if (!contents.isRead())
        contents.bytes.clear();
    return contents;
}

HomeFileCheck admitHomeFile(const fs::path& path, std::uint64_t maxBytes, std::initializer_list<const char*> companions)
{
    if (auto why = whyNotAHomeFile(path)) {
        log("storage: ", shownName(path), " is not opened: its path ", *why);
        return { HomeFileState::Refused, std::nullopt };
    }
    Found file = lookBeforeWriting(path, maxBytes);
    if (file.kind == Found::Kind::Odd)
        return setOddFileAside(path, file.what, companions);
    for (const char* suffix : companions) {
        fs::path companion = path.string() + suffix;
        Found found = lookBeforeWriting(companion, maxBytes);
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

HomeFileCheck admitHomeFileForReading(const fs::path& path, std::uint64_t maxBytes)
{
    return settle(path, look(path, maxBytes));
}

HomeFileReader openHomeFile(const fs::path& path, std::uint64_t maxBytes)
{
    HomeFileReader reader;
    reader.m_name = shownName(path);
    reader.m_maxBytes = maxBytes;
    Found found = look(path, maxBytes);
    int fd = -1;
    if (found.kind == Found::Kind::Regular)
        found = openRegular(path, maxBytes, fd);
    // The file was opened without blocking only so that nothing in its place could make the
    // open wait; reading a regular file then blocks as every reader expects.
    if (fd >= 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        found = passing(errno);
        ::close(fd);
        fd = -1;
    }
    auto check = settle(path, found);
    reader.m_state = check.state;
    reader.m_aside = check.aside;
    if (fd >= 0) {
        reader.m_fd = fd;
        reader.m_size = found.size;
    }
    return reader;
}

HomeFileReader::HomeFileReader(HomeFileReader&& other) noexcept
{
    *this = std::move(other);
}

HomeFileReader& HomeFileReader::operator=(HomeFileReader&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_state = other.m_state;
        m_aside = std::move(other.m_aside);
        m_size = other.m_size;
        m_maxBytes = other.m_maxBytes;
        m_position = other.m_position;
        m_name = std::move(other.m_name);
    }
    return *this;
}

HomeFileReader::~HomeFileReader()
{
    close();
}

void HomeFileReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<std::size_t> HomeFileReader::read(std::span<char> buffer)
{
    if (m_fd < 0)
        return std::nullopt;
    while (true) {
        ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            log("storage: ", m_name, " cannot be read (", std::strerror(errno), ")");
            return std::nullopt;
        }
        m_position += static_cast<std::uint64_t>(n);
        if (m_position > m_maxBytes) {
            log("storage: ", m_name, " is ", grownPastBound(m_maxBytes).what);
            return std::nullopt;
        }
        return static_cast<std::size_t>(n);
    }
}

bool HomeFileReader::readAt(std::uint64_t offset, std::span<char> buffer)
{
    if (m_fd < 0 || offset > m_maxBytes || buffer.size() > m_maxBytes - offset)
        return false;
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::pread(m_fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::FILE* HomeFileReader::releaseAsFile()
{
    if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return nullptr;
    std::FILE* file = ::fdopen(m_fd, "rb");
    if (file)
        m_fd = -1;
    return file;
}

HomeFileWriter HomeFileWriter::create(const fs::path& path, Durability durability)
{
    HomeFileWriter writer;
    writer.m_path = path;
    writer.m_durability = durability;
    if (auto why = whyNotAHomeFile(path)) {
        log("storage: ", shownName(path), " is not written: its path ", *why);
        writer.m_error = EACCES;
        return writer;
    }
    writer.m_fd = createTemporaryFileBeside(path, writer.m_temporary);
    if (writer.m_fd < 0) {
        writer.m_error = errno;
        writer.m_temporary.clear();
    }
    return writer;
}

HomeFileWriter::HomeFileWriter(HomeFileWriter&& other) noexcept
{
    *this = std::move(other);
}

HomeFileWriter& HomeFileWriter::operator=(HomeFileWriter&& other) noexcept
{
    if (this != &other) {
        discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_error = other.m_error;
        m_durability = other.m_durability;
        m_path = std::move(other.m_path);
        m_temporary = std::exchange(other.m_temporary, {});
    }
    return *this;
}

HomeFileWriter::~HomeFileWriter()
{
    discard();
}

void HomeFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool HomeFileWriter::writeAt(std::uint64_t offset, std::string_view data)
{
    if (m_fd < 0)
        return false;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(m_fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A failed write leaves the file short: nothing of it takes its name.
            m_error = n < 0 ? errno : EIO;
            discard();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool HomeFileWriter::write(std::string_view data)
{
    if (m_fd < 0)
        return false;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;
            discard();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool HomeFileWriter::commit()
{
    return commitAs(m_path);
}

bool HomeFileWriter::commitAs(const fs::path& path)
{
    if (m_fd < 0)
        return false;
    auto fail = [this] {
        m_error = errno;
        discard();
        return false;
    };
    if (auto why = path != m_path ? whyNotAHomeFile(path) : std::nullopt) {
        log("storage: ", shownName(path), " is not written: its path ", *why);
        errno = EACCES;
        return fail();
    }
    if (m_durability == Durability::Durable && ::fsync(m_fd) != 0)
        return fail();
    int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return fail();
    // A rename cannot replace a directory; one in the file's place is kept aside as it is.
    struct stat status { };
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && !setFileAside(path, "a directory")) {
        errno = EISDIR;
        return fail();
    }
    // A link there to a file outside the home is kept aside too, as a library's file that
    // is one is: the file it leads to is left as it is, and whoever made the link finds it
    // and the log line instead of a file that silently took its place. A link to nothing or
    // to a device holds nothing of anyone's and is replaced.
    if (S_ISLNK(status.st_mode) && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && linksOutsideHome(path) && !setFileAside(path, "a link to a file outside the home")) {
        errno = EACCES;
        return fail();
    }
    if (::rename(m_temporary.c_str(), path.c_str()) != 0)
        return fail();
    m_temporary.clear();
    m_error = 0;
    return true;
}

bool writeHomeFile(const fs::path& path, std::string_view data)
{
    auto writer = HomeFileWriter::create(path);
    return writer.write(data) && writer.commit();
}

bool copyHomeFile(const fs::path& from, const fs::path& to, std::uint64_t maxBytes)
{
    auto reader = openHomeFile(from, maxBytes);
    if (!reader.isOpen()) {
        log("storage: ", shownName(from), " is not copied: ",
            reader.state() == HomeFileState::Absent         ? "there is no such file"
                : reader.state() == HomeFileState::SetAside ? "it was set aside for what it is"
                                                            : "it cannot be read");
        return false;
    }
    auto writer = HomeFileWriter::create(to, HomeFileWriter::Durability::Disposable);
    std::vector<char> buffer(1 << 20);
    std::optional<std::size_t> got;
    while (writer.isOpen() && (got = reader.read(buffer)) && *got > 0)
        writer.write(std::string_view(buffer.data(), *got));
    if (got == std::size_t { 0 } && writer.commit())
        return true;
    if (writer.error() != 0)
        log("storage: cannot copy to ", shownName(to), ": ", std::strerror(writer.error()));
    return false;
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
