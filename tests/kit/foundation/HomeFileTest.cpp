#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"
#include "support/OddFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kit;
using namespace zun::test;

namespace {

namespace fs = std::filesystem;

class HomeFileTest : public Fixture { };

std::size_t linesNaming(const std::string& log, const std::string& name)
{
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        auto end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        if (log.substr(start, end - start).find(name) != std::string::npos)
            ++lines;
        start = end + 1;
    }
    return lines;
}

constexpr std::uint64_t kBound = 1024;

// Each thing that is not a regular file within its bound is set aside as it is, with one log
// line, and the reader goes on with nothing; none of them blocks the read or is read for ever.
TEST_F(HomeFileTest, OnlyARegularFileWithinItsBoundIsRead)
{
    auto path = Directories::library() / "keychain.json";
    for (const auto& odd : kOddFiles) {
        SCOPED_TRACE(odd.name);
        ASSERT_TRUE(makeOddFile(path, odd.kind, kBound + 1));
        testing::internal::CaptureStderr();
        auto contents = readHomeFile(path, kBound);
        auto log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(contents.state, HomeFileState::SetAside);
        EXPECT_TRUE(contents.bytes.empty());
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        auto copies = setAsideCopies(path.parent_path(), "keychain.json");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(contents.aside, copies[0]);
        EXPECT_TRUE(isOddFile(copies[0], odd.kind));
        EXPECT_EQ(linesNaming(log, "keychain.json"), 1u) << log;
        fs::remove_all(copies[0]);
    }

    // The control: a file within its bound, a file exactly at it, and no file at all.
    ASSERT_TRUE(writeFileAtomically(path, "{\"a\":{\"b\":\"c\"}}"));
    auto sound = readHomeFile(path, kBound);
    EXPECT_EQ(sound.state, HomeFileState::Regular);
    EXPECT_EQ(sound.bytes, "{\"a\":{\"b\":\"c\"}}");
    ASSERT_TRUE(writeFileAtomically(path, std::string(kBound, 'x')));
    EXPECT_EQ(readHomeFile(path, kBound).bytes.size(), kBound);
    ASSERT_TRUE(fs::remove(path));
    EXPECT_EQ(readHomeFile(path, kBound).state, HomeFileState::Absent);
    EXPECT_TRUE(setAsideCopies(path.parent_path(), "keychain.json").empty());
}

// A file whose size says nothing of what it holds (as those of /proc) is bounded by what is
// read, not only by what its size says.
TEST_F(HomeFileTest, AFileLongerThanItsSizeSaysIsRefusedWhileItIsRead)
{
    auto path = Directories::preferences() / "defaults.json";
    ASSERT_EQ(::symlink("/proc/self/status", path.c_str()), 0);
    ASSERT_EQ(fs::file_size(path), 0u);
    auto contents = readHomeFile(path, 64);
    EXPECT_EQ(contents.state, HomeFileState::SetAside);
    EXPECT_TRUE(contents.bytes.empty());
    EXPECT_EQ(setAsideCopies(path.parent_path(), "defaults.json").size(), 1u);
}

// Nothing outside the home is renamed: an odd file there is refused and left where it is.
TEST_F(HomeFileTest, AnOddFileOutsideTheHomeIsLeftAlone)
{
    auto outside = home() / "outside";
    fs::create_directories(outside);
    Directories::setHome(home() / "inner");
    auto fifo = outside / "list";
    ASSERT_TRUE(makeOddFile(fifo, OddKind::Fifo));
    EXPECT_EQ(readHomeFile(fifo, kBound).state, HomeFileState::Refused);
    EXPECT_TRUE(isOddFile(fifo, OddKind::Fifo));
    // Reached through a link of the home's folders, it is still outside.
    ASSERT_EQ(::symlink(outside.c_str(), (Directories::documents() / "dataList").c_str()), 0);
    EXPECT_EQ(readHomeFile(Directories::documents() / "dataList" / "list", kBound).state, HomeFileState::Refused);
    EXPECT_TRUE(isOddFile(fifo, OddKind::Fifo));
    EXPECT_TRUE(setAsideCopies(outside, "list").empty());
}

// Another library's file and its companions, as found before that library opens them.
TEST_F(HomeFileTest, AdmittingAFileSetsAsideWhatThatLibraryMustNotOpen)
{
    auto db = Directories::documents() / "Zun.db";
    auto folder = db.parent_path();
    const std::initializer_list<const char*> companions = { "-wal", "-journal", "-shm" };
    struct Case {
        const char* name;
        // What is at "Zun.db" and at "Zun.db-wal"; none for a regular file within the bound.
        std::optional<OddKind> file;
        std::optional<OddKind> wal;
        bool walPresent;
        HomeFileState state;
        // What is left in place afterwards.
        bool fileStays;
        bool walStays;
    } cases[] = {
        { "sound file and log", std::nullopt, std::nullopt, true, HomeFileState::Regular, true, true },
        { "sound file, no log", std::nullopt, std::nullopt, false, HomeFileState::Regular, true, false },
        { "FIFO as the file", OddKind::Fifo, std::nullopt, true, HomeFileState::SetAside, false, false },
        { "directory as the file", OddKind::Directory, std::nullopt, true, HomeFileState::SetAside, false, false },
        { "oversized file", OddKind::Oversized, std::nullopt, true, HomeFileState::SetAside, false, false },
        { "dangling link as the file", OddKind::DanglingLink, std::nullopt, false, HomeFileState::SetAside, false,
            false },
        { "directory as the log", std::nullopt, OddKind::Directory, true, HomeFileState::Regular, true, false },
        { "socket as the log", std::nullopt, OddKind::Socket, true, HomeFileState::Regular, true, false },
        { "oversized log", std::nullopt, OddKind::Oversized, true, HomeFileState::SetAside, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.file) {
            ASSERT_TRUE(makeOddFile(db, *c.file, kBound + 1));
        } else {
            ASSERT_TRUE(writeFileAtomically(db, "database"));
        }
        fs::path wal = db.string() + "-wal";
        if (c.wal) {
            ASSERT_TRUE(makeOddFile(wal, *c.wal, kBound + 1));
        } else if (c.walPresent) {
            ASSERT_TRUE(writeFileAtomically(wal, "log"));
        }
        auto check = admitHomeFile(db, kBound, companions);
        EXPECT_EQ(check.state, c.state);
        EXPECT_EQ(fs::exists(fs::symlink_status(db)), c.fileStays);
        EXPECT_EQ(fs::exists(fs::symlink_status(wal)), c.walStays);
        if (c.state == HomeFileState::SetAside) {
            // The file and its log are kept aside together, as they were.
            ASSERT_TRUE(check.aside);
            EXPECT_TRUE(fs::exists(fs::symlink_status(*check.aside)));
            if (c.walPresent) {
                EXPECT_TRUE(fs::exists(fs::symlink_status(check.aside->string() + "-wal")));
            }
        }
        if (c.fileStays) {
            EXPECT_EQ(readFile(db), "database");
        }
    }
    fs::remove_all(folder);
    EXPECT_EQ(admitHomeFile(db, kBound, companions).state, HomeFileState::Absent);
}

// The writer replaces what stands in the file's place without blocking or writing through
// it, sets a directory there aside first, and never writes outside the home.
TEST_F(HomeFileTest, TheWriterStaysInsideTheHomeAndReplacesWhatIsInTheWay)
{
    auto path = Directories::library() / "keychain.json";
    for (auto kind : { OddKind::Fifo, OddKind::DeviceLink, OddKind::DanglingLink, OddKind::Socket }) {
        ASSERT_TRUE(makeOddFile(path, kind));
        EXPECT_TRUE(writeHomeFile(path, "{}"));
        EXPECT_EQ(readHomeFile(path, kBound).bytes, "{}");
    }

    ASSERT_TRUE(makeOddFile(path, OddKind::Directory));
    ASSERT_TRUE(writeFileAtomically(path / "inside", "kept"));
    EXPECT_TRUE(writeHomeFile(path, "{\"x\":1}"));
    EXPECT_EQ(readHomeFile(path, kBound).bytes, "{\"x\":1}");
    auto copies = setAsideCopies(path.parent_path(), "keychain.json");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies[0] / "inside"), "kept");

    // A link in the file's place to a file outside the home is replaced, not written through.
    auto outside = home() / "outside";
    fs::create_directories(outside);
    Directories::setHome(home() / "inner");
    auto scale = Directories::caches() / "window-scale";
    ASSERT_TRUE(writeFileAtomically(outside / "target", "theirs"));
    ASSERT_EQ(::symlink((outside / "target").c_str(), scale.c_str()), 0);
    EXPECT_TRUE(writeHomeFile(scale, "2\n"));
    EXPECT_EQ(readFile(outside / "target"), "theirs");
    EXPECT_FALSE(fs::is_symlink(scale));

    // A folder of the home that leads outside it is not written into.
    auto list = Directories::documents() / "dataList";
    ASSERT_EQ(::symlink(outside.c_str(), list.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeHomeFile(list / "gameVideoSearchHistoyList", "list"));
    EXPECT_FALSE(writeHomeFile(Directories::documents() / "../../outside/x", "x"));
    auto log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(outside / "gameVideoSearchHistoyList"));
    EXPECT_FALSE(fs::exists(outside / "x"));
    EXPECT_EQ(linesNaming(log, "outside the home"), 2u) << log;
}

// The helpers for another library's files and for tests never wait on a FIFO either.
TEST_F(HomeFileTest, OwnerOnlyFilesAndPlainReadsNeverWaitOnAFifo)
{
    auto fifo = Directories::documents() / "Zun.db-wal";
    ASSERT_TRUE(makeOddFile(fifo, OddKind::Fifo));
    makeOwnerOnlyFile(fifo);
    EXPECT_TRUE(isOddFile(fifo, OddKind::Fifo));
    EXPECT_FALSE(readFile(fifo));
    EXPECT_FALSE(readRegularFile(fifo, kBound));
    auto zero = Directories::documents() / "zero";
    ASSERT_TRUE(makeOddFile(zero, OddKind::DeviceLink));
    EXPECT_FALSE(readFile(zero));
    makeOwnerOnlyFile(Directories::documents() / "Zun.db");
    EXPECT_EQ(fs::status(Directories::documents() / "Zun.db").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
}

}
