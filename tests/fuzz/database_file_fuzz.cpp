// The database file as found on disk after a crash, a cut copy or a hand edit, with its
// companions as a killed run or someone else left them: opening it, setting it aside with
// its readable rows carried into a fresh one, and making its tables ends in a database that
// answers queries and takes changes, never in a crash or a hang.
//
// The input says what stands in the place of the file and of each companion ("-wal",
// "-journal", "-shm") and holds the bytes of those that are regular files:
//   byte 0..3   the kind of the file, the log, the journal and the shared-memory file
//               (modulo 7: a regular file with bytes of the input, a directory, a FIFO, a
//               link to nothing, a link to /dev/zero, a socket, a file past the bound)
//   byte 4..9   the lengths of the log's, the journal's and the shared-memory file's bytes,
//               each as 16 bits, little-endian, cut to what the input holds
//   the rest    those bytes in that order, then the file's own; a regular companion with
//               no bytes is not there at all

#include "Common/CustomTools.h"
#include "Common/SQLManager/DBManager.h"
#include "FuzzFiles.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The manager marks its file as kept out of backups and tells the person once when nothing
// can be stored; neither is the business of reading a file, and both would pull the picture
// cache and the screens into this target.
bool zun::CustomTools::addSkipBackupAttributeToItemAtURL(const std::filesystem::path&)
{
    return true;
}

void zun::CustomTools::showTipViewWithText(const std::string&)
{
}

namespace {

enum class Kind { Regular, Directory, Fifo, DanglingLink, DeviceLink, Socket, Oversized, Count };

// Past the database's bound of 4 GiB; sparse, so that it takes no disk.
constexpr off_t kOversized = (off_t(4) << 30) + 1;

void place(const std::filesystem::path& path, Kind kind, const std::uint8_t* data, std::size_t size)
{
    switch (kind) {
    case Kind::Regular:
        fuzz::write(path, data, size);
        break;
    case Kind::Directory:
        std::filesystem::create_directory(path);
        break;
    case Kind::Fifo:
        ::mkfifo(path.c_str(), 0600);
        break;
    case Kind::DanglingLink:
        ::symlink((path.parent_path() / "nothing").c_str(), path.c_str());
        break;
    case Kind::DeviceLink:
        ::symlink("/dev/zero", path.c_str());
        break;
    case Kind::Socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.native().size() >= sizeof address.sun_path)
            break;
        std::strcpy(address.sun_path, path.c_str());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            (void)::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            ::close(fd);
        }
        break;
    }
    case Kind::Oversized: {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)::ftruncate(fd, kOversized);
            ::close(fd);
        }
        break;
    }
    case Kind::Count:
        break;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        kit::Directories::setHome(fuzz::folder("database_file"));
        std::filesystem::create_directories(kit::Directories::documents());
        return true;
    }();
    (void)ready;
    constexpr std::size_t kHeader = 10;
    if (size < kHeader)
        return 0;
    auto folder = kit::Directories::documents();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    auto path = folder / "Zun.db";

    auto kind = [&](std::size_t at) { return static_cast<Kind>(data[at] % static_cast<std::uint8_t>(Kind::Count)); };
    const std::uint8_t* rest = data + kHeader;
    std::size_t left = size - kHeader;
    const char* suffixes[] = { "-wal", "-journal", "-shm" };
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t length = std::min<std::size_t>(left, data[4 + 2 * i] | (data[5 + 2 * i] << 8));
        if (kind(1 + i) != Kind::Regular || length > 0)
            place(std::filesystem::path(path.string() + suffixes[i]), kind(1 + i), rest, length);
        rest += length;
        left -= length;
    }
    place(path, kind(0), rest, left);
    {
        zun::DBManager db(path);
        // What the chat, the history and the recordings ask of the file at start.
        (void)db.executeSqlWithResult(
            "select * from MesgTab where userid = ? and uid = ? order by time desc limit 10", { "1", "2" });
        (void)db.executeSqlWithResult("select * from MesgeSenderTab where userid = ?", { "1" });
        (void)db.executeSqlWithResult("select * from HistoryTab order by rowid");
        (void)db.executeSqlWithResult("select * from RecordTab order by rowid");
        (void)db.insertData(
            nlohmann::json { { "uid", "2" }, { "message", "m" }, { "time", "1418000000" }, { "userid", "1" } },
            "MesgTab");
        (void)db.insertData(nlohmann::json { { "vid", "1" }, { "title", "t" } }, "HistoryTab");
        (void)db.updateWithSql("update MesgTab set isRead = ? where uid = ?", { "1", "2" });
        (void)db.executeSqlWithResult("select count(*) from MesgTab");
    }
    // What a file that could not be written posted for the main thread (the toast, the retry
    // timer) is dropped, so that the runs do not pile it up.
    kit::RunLoop::main().reset();
    return 0;
}
