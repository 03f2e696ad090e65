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
// Writing is atomic (the file is written beside its name and renamed into place) and never
// follows a link or a path that leads outside the home; a directory standing in the file's
// place is set aside, and so is a link there to a file outside the home (the file it leads
// to is left as it is), each with one log line.
//
// A file read in pieces (a recording cut into slices or copied into the photo library, an
// upload's source, a vCard) is opened by openHomeFile(), which admits it as readHomeFile does
// and hands over the open descriptor instead of the bytes. A file written in pieces goes
// through a HomeFileWriter, which is atomic and stays inside the home as writeHomeFile is.
//
// Another library's file is admitted before that library opens it by its path. One that the
// library writes (SQLite's database with its "-wal", "-journal" and "-shm", a movie or sound
// being recorded) passes admitHomeFile(): it is accepted when it is absent or a regular file
// within its bound that lies inside the home; anything else, a link to a file outside the
// home included (the link is what is renamed), is set aside together with its companions, and
// the library then makes a fresh one. A companion that is not a regular file, or leads
// outside the home, holds nothing of the file's and is set aside alone; one past the bound
// goes with its file. One that the library only reads (a movie FFmpeg opens) passes
// admitHomeFileForReading(), which follows links anywhere, as readHomeFile does.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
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
// opens it to write: Absent or Regular when that library may open it, SetAside when the file
// was set aside (with its companions) and a fresh one is to be made, Refused when it must not
// be opened at all (its path leads outside the home). Reads nothing.
[[nodiscard]] HomeFileCheck admitHomeFile(
    const std::filesystem::path& path, std::uint64_t maxBytes, std::initializer_list<const char*> companions = {});

// Checks a file before another library opens it only to read it: Regular when it may be
// opened, else as readHomeFile would find it (Absent, SetAside, or Refused, which is also
// what an odd file outside the home gets). Reads nothing.
[[nodiscard]] HomeFileCheck admitHomeFileForReading(const std::filesystem::path& path, std::uint64_t maxBytes);

// The bound of a file of which only a part the caller knows is read (an upload's slice).
inline constexpr std::uint64_t kHomeFileAnySize = std::numeric_limits<std::uint64_t>::max();

// A file of the home opened to be read in pieces. It was opened without blocking and checked
// through its descriptor (a regular file within its bound), then made blocking, as reads of a
// regular file never wait anyway. Closes its descriptor when it goes.
class HomeFileReader {
public:
    HomeFileReader() = default;
    HomeFileReader(HomeFileReader&& other) noexcept;
    HomeFileReader& operator=(HomeFileReader&& other) noexcept;
    HomeFileReader(const HomeFileReader&) = delete;
    HomeFileReader& operator=(const HomeFileReader&) = delete;
    ~HomeFileReader();

    // What the door found; Regular exactly when the file is open.
    [[nodiscard]] HomeFileState state() const { return m_state; }
    [[nodiscard]] const std::optional<std::filesystem::path>& aside() const { return m_aside; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // The file's size when it was opened.
    [[nodiscard]] std::uint64_t size() const { return m_size; }

    // Reads the next bytes: how many, 0 at the end, none when reading fails or the file has
    // grown past its bound since it was opened.
    [[nodiscard]] std::optional<std::size_t> read(std::span<char> buffer);
    // Reads exactly `buffer.size()` bytes from `offset`; false when the file ends before.
    [[nodiscard]] bool readAt(std::uint64_t offset, std::span<char> buffer);
    // Hands the descriptor over as a stdio stream positioned at the start (for code that reads
    // a FILE); the reader is closed afterwards. Null when it is not open.
    [[nodiscard]] std::FILE* releaseAsFile();

private:
    friend HomeFileReader openHomeFile(const std::filesystem::path& path, std::uint64_t maxBytes);
    void close();

    int m_fd = -1;
    HomeFileState m_state = HomeFileState::Absent;
    std::optional<std::filesystem::path> m_aside;
    std::uint64_t m_size = 0;
    std::uint64_t m_maxBytes = 0;
    std::uint64_t m_position = 0;
    std::string m_name;
};

// Opens a file of the home of at most `maxBytes` bytes to be read in pieces; what is not a
// regular file within the bound is set aside as readHomeFile sets it aside.
[[nodiscard]] HomeFileReader openHomeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// A new file of the home written in pieces. The bytes go to a temporary file beside it
// (created exclusively, owner-only, never through a link, without blocking) that commit()
// puts in its place, so that the name only ever holds a whole file, and a link standing
// there is replaced rather than written through. A directory in its place, or a link to a
// file outside the home, is set aside at commit(). Nothing is begun when the path leads
// outside the home. What is not committed is removed when the writer goes.
class HomeFileWriter {
public:
    enum class Durability {
        // The file holds state: flushed to the disk before it takes its name, so that a crash
        // leaves the old or the new content.
        Durable,
        // The file can be made again (a slice, a conversion, a copy): not waited for.
        Disposable,
    };

    [[nodiscard]] static HomeFileWriter create(
        const std::filesystem::path& path, Durability durability = Durability::Durable);

    HomeFileWriter() = default;
    HomeFileWriter(HomeFileWriter&& other) noexcept;
    HomeFileWriter& operator=(HomeFileWriter&& other) noexcept;
    HomeFileWriter(const HomeFileWriter&) = delete;
    HomeFileWriter& operator=(const HomeFileWriter&) = delete;
    ~HomeFileWriter();

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // Appends the bytes; false when they could not all be written (error() says why), and the
    // writer is then closed: nothing of it takes the name.
    bool write(std::string_view data);
    // Writes the bytes at `offset` of what was written so far (a header filled in at the end).
    bool writeAt(std::uint64_t offset, std::string_view data);
    // Puts the file in its place; false, and nothing of it there, when it cannot be.
    bool commit();
    // As commit(), under another name in the same folder (the first free name of a list,
    // chosen once the copy is whole).
    bool commitAs(const std::filesystem::path& path);
    // The errno of the last failure (ENOSPC for a full disk), 0 when none.
    [[nodiscard]] int error() const { return m_error; }

private:
    void discard();

    int m_fd = -1;
    int m_error = 0;
    Durability m_durability = Durability::Durable;
    std::filesystem::path m_path;
    std::filesystem::path m_temporary;
};

// Copies a file of the home of at most `maxBytes` bytes, read through openHomeFile, to a new
// file of the home written through a HomeFileWriter (Disposable). False, logged, when either
// side fails; the source stays as it was unless it was set aside for what it is.
bool copyHomeFile(const std::filesystem::path& from, const std::filesystem::path& to, std::uint64_t maxBytes);

// Writes a file of the home atomically (a crash leaves the old or the new content), owner-only
// (0600). False when the path is no file of the home (logged) or the file cannot be written
// (not logged here: a caller that writes often says once what a failing disk means to it).
bool writeHomeFile(const std::filesystem::path& path, std::string_view data);

// Whether `path` lies inside the home once every link of its existing folders is followed.
[[nodiscard]] bool isInsideHome(const std::filesystem::path& path);

// Whether `path` names a place inside the home as it is written, before any link is followed
// (the kit's pictures and movies serve files of the home and others alike; a file named so is
// the home's, and must then stay inside it).
[[nodiscard]] bool isHomePath(const std::filesystem::path& path);

// Reads a whole regular file of at most `maxBytes` bytes anywhere (the bundle's resources,
// a file the person chose), without blocking and without setting anything aside: none when
// it is missing, not a regular file, larger than the bound or unreadable.
[[nodiscard]] std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes);

}
