#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"
#include "support/OddFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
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
        // Whether the file or the log is a link to a regular file outside the home.
        bool fileLinksOut = false;
        bool walLinksOut = false;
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
        // SQLite would write through a link into a file outside the home: the link is what
        // is set aside, and the file it leads to is left as it is.
        { "link outside the home as the file", std::nullopt, std::nullopt, true, HomeFileState::SetAside, false, false,
            true, false },
        { "link outside the home as the log", std::nullopt, std::nullopt, true, HomeFileState::Regular, true, false,
            false, true },
    };
    FolderOutsideTheHome folderOutside(home());
    const auto& outside = folderOutside.path;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(writeFileAtomically(outside / "theirs.db", "theirs"));
        ASSERT_TRUE(writeFileAtomically(outside / "theirs.db-wal", "their log"));
        if (c.file) {
            ASSERT_TRUE(makeOddFile(db, *c.file, kBound + 1));
        } else if (c.fileLinksOut) {
            fs::create_symlink(outside / "theirs.db", db);
        } else {
            ASSERT_TRUE(writeFileAtomically(db, "database"));
        }
        fs::path wal = db.string() + "-wal";
        if (c.wal) {
            ASSERT_TRUE(makeOddFile(wal, *c.wal, kBound + 1));
        } else if (c.walLinksOut) {
            fs::create_symlink(outside / "theirs.db-wal", wal);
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
        EXPECT_EQ(readFile(outside / "theirs.db"), "theirs");
        EXPECT_EQ(readFile(outside / "theirs.db-wal"), "their log");
    }
    fs::remove_all(folder);
    EXPECT_EQ(admitHomeFile(db, kBound, companions).state, HomeFileState::Absent);

    // A folder of the home that leads outside it is not opened at all; a link to a file
    // elsewhere in the home is the home's own.
    ASSERT_EQ(::symlink(outside.c_str(), folder.c_str()), 0);
    EXPECT_EQ(admitHomeFile(db, kBound, companions).state, HomeFileState::Refused);
    ASSERT_TRUE(fs::remove(folder));
    fs::create_directories(folder);
    ASSERT_TRUE(writeFileAtomically(Directories::library() / "kept.db", "database"));
    fs::create_symlink(Directories::library() / "kept.db", db);
    EXPECT_EQ(admitHomeFile(db, kBound, companions).state, HomeFileState::Regular);
    EXPECT_TRUE(fs::is_symlink(db));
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

// A file read in pieces, and one another library only reads, come in through the same door:
// what is not a regular file within its bound is set aside, while a link to a file elsewhere
// (a picture of the user's linked into the photo library) is read as the file it leads to.
TEST_F(HomeFileTest, StreamedReadsAndReadingLibrariesAdmitWhatAWholeReadAdmits)
{
    auto path = Directories::documents() / "videos" / "1.mov";
    using Open = std::function<HomeFileState(const fs::path&)>;
    const std::pair<const char*, Open> ways[] = {
        { "streamed read", [](const fs::path& p) { return openHomeFile(p, kBound).state(); } },
        { "library that reads", [](const fs::path& p) { return admitHomeFileForReading(p, kBound).state; } },
    };
    for (const auto& [way, open] : ways) {
        SCOPED_TRACE(way);
        for (const auto& odd : kOddFiles) {
            SCOPED_TRACE(odd.name);
            ASSERT_TRUE(makeOddFile(path, odd.kind, kBound + 1));
            EXPECT_EQ(open(path), HomeFileState::SetAside);
            auto copies = setAsideCopies(path.parent_path(), "1.mov");
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(isOddFile(copies[0], odd.kind));
            fs::remove_all(copies[0]);
        }
        fs::remove_all(path);
        EXPECT_EQ(open(path), HomeFileState::Absent);
        auto outside = home().parent_path() / (home().filename().string() + "-picture");
        ASSERT_TRUE(writeFileAtomically(outside, "picture"));
        fs::create_symlink(outside, path);
        EXPECT_EQ(open(path), HomeFileState::Regular);
        fs::remove(outside);
        fs::remove(path);
    }

    // The control, read in pieces and at an offset.
    std::string movie(3000, '\0');
    for (std::size_t i = 0; i < movie.size(); ++i)
        movie[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(writeFileAtomically(path, movie));
    auto reader = openHomeFile(path, movie.size());
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.size(), movie.size());
    std::string read;
    char piece[1000];
    while (auto n = reader.read(piece)) {
        if (*n == 0)
            break;
        read.append(piece, *n);
    }
    EXPECT_EQ(read, movie);
    char middle[10];
    ASSERT_TRUE(reader.readAt(1500, middle));
    EXPECT_EQ(std::string(middle, 10), movie.substr(1500, 10));
    EXPECT_FALSE(reader.readAt(2995, middle)) << "the file ends before";

    // A file that grows past its bound while it is read is refused then.
    auto growing = openHomeFile(path, movie.size());
    ASSERT_TRUE(growing.isOpen());
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "more", 4), 4);
        ::close(fd);
    }
    std::optional<std::size_t> last;
    while ((last = growing.read(piece)) && *last > 0) { }
    EXPECT_FALSE(last);

    // Handed over as a stdio stream, it reads from its start.
    auto file = openHomeFile(path, kHomeFileAnySize);
    ASSERT_TRUE(file.readAt(100, middle));
    std::FILE* stream = file.releaseAsFile();
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(std::fread(middle, 1, 10, stream), 10u);
    EXPECT_EQ(std::string(middle, 10), movie.substr(0, 10));
    std::fclose(stream);
}

// The streamed writer puts a whole file in place of whatever stands there without blocking
// or writing through it, leaves nothing behind when it is not committed, and never begins
// outside the home.
TEST_F(HomeFileTest, TheStreamedWriterReplacesWhatIsInTheWayAndStaysInsideTheHome)
{
    auto path = Directories::documents() / "videos" / "videos.dat" / "1.dat";
    auto write = [&](std::string_view first, std::string_view second) {
        auto writer = HomeFileWriter::create(path, HomeFileWriter::Durability::Disposable);
        return writer.write(first) && writer.write(second) && writer.writeAt(0, "S") && writer.commit();
    };
    for (const auto& odd : kOddFiles) {
        SCOPED_TRACE(odd.name);
        ASSERT_TRUE(makeOddFile(path, odd.kind, kBound + 1));
        EXPECT_TRUE(write("slice", " one"));
        EXPECT_EQ(readFile(path), "Slice one");
        // Only a directory holds something; it is kept aside as it was.
        auto copies = setAsideCopies(path.parent_path(), "1.dat");
        EXPECT_EQ(copies.size(), odd.kind == OddKind::Directory ? 1u : 0u);
        for (const auto& copy : copies)
            fs::remove_all(copy);
    }

    // What is not committed leaves nothing, and the file in place stays as it was.
    {
        auto writer = HomeFileWriter::create(path);
        ASSERT_TRUE(writer.write("half"));
    }
    EXPECT_EQ(readFile(path), "Slice one");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "1.dat" });

    // Committed under another name of the folder.
    auto other = HomeFileWriter::create(path);
    ASSERT_TRUE(other.write("two"));
    ASSERT_TRUE(other.commitAs(path.parent_path() / "2.dat"));
    EXPECT_EQ(readFile(path.parent_path() / "2.dat"), "two");

    // A link to a file outside the home is replaced, not written through; a folder that
    // leads outside is not written into.
    auto outside = home() / "outside";
    fs::create_directories(outside);
    Directories::setHome(home() / "inner");
    auto thumb = Directories::documents() / "videoThumbs" / "1.png";
    fs::create_directories(thumb.parent_path());
    ASSERT_TRUE(writeFileAtomically(outside / "target", "theirs"));
    fs::create_symlink(outside / "target", thumb);
    auto writer = HomeFileWriter::create(thumb);
    EXPECT_TRUE(writer.write("ours") && writer.commit());
    EXPECT_EQ(readFile(outside / "target"), "theirs");
    EXPECT_FALSE(fs::is_symlink(thumb));
    EXPECT_EQ(readFile(thumb), "ours");
    fs::remove_all(Directories::documents() / "videos");
    ASSERT_EQ(::symlink(outside.c_str(), (Directories::documents() / "videos").c_str()), 0);
    testing::internal::CaptureStderr();
    auto refused = HomeFileWriter::create(Directories::documents() / "videos" / "1.mov");
    EXPECT_FALSE(copyHomeFile(thumb, Directories::documents() / "videos" / "1.png", kBound));
    auto log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(refused.isOpen());
    EXPECT_FALSE(refused.write("x"));
    EXPECT_FALSE(refused.commit());
    EXPECT_EQ(linesNaming(log, "outside the home"), 2u) << log;
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// Every line the door logs about a path it does not take says what happened to that path: a
// folder of the home named in place of a file (a file name left empty, as a failed move of
// a voice leaves one) is not said to lie outside the home, a folder on the path that is a
// file is not said to pass by itself, and a missing source is not said to be unreadable.
TEST_F(HomeFileTest, TheLogSaysWhatHappenedToAPathTheDoorDoesNotTake)
{
    auto voices = Directories::documents() / "audio";
    fs::create_directories(voices);
    ASSERT_TRUE(writeFileAtomically(Directories::documents() / "image", "a file where a folder belongs"));
    FolderOutsideTheHome folderOutside(home());
    const auto& outside = folderOutside.path;
    struct Case {
        const char* name;
        std::function<HomeFileState()> use;
        // What the one line of the log says, and what it must not say.
        const char* says;
        const char* never;
    } cases[] = {
        { "whole read of a folder named as a file", [&] { return readHomeFile(voices / "", kBound).state; },
            "names a folder, not a file", "outside the home" },
        { "streamed read of a folder named as a file", [&] { return openHomeFile(voices / "", kBound).state(); },
            "names a folder, not a file", "outside the home" },
        { "library admitting a folder named as a file", [&] { return admitHomeFile(voices / "", kBound).state; },
            "names a folder, not a file", "outside the home" },
        { "write to a folder named as a file",
            [&] { return writeHomeFile(voices / "", "wav") ? HomeFileState::Regular : HomeFileState::Refused; },
            "names a folder, not a file", "outside the home" },
        { "read below a file that stands for a folder",
            [] { return readHomeFile(Directories::documents() / "image" / "1.png", kBound).state; },
            "a folder on its path is not a directory", "cannot be read now" },
        { "copy of a file that is not there",
            [&] {
                return copyHomeFile(voices / "missing.wav", voices / "copy.wav", kBound) ? HomeFileState::Regular
                                                                                         : HomeFileState::Refused;
            },
            "there is no such file", "cannot be read" },
        // The control: what does lie outside the home is said to.
        { "write outside the home",
            [&] {
                return writeHomeFile(Directories::documents() / ".." / ".." / (outside.filename().string() + "/x"), "x")
                    ? HomeFileState::Regular
                    : HomeFileState::Refused;
            },
            "leads outside the home", "names a folder" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.use(), HomeFileState::Refused);
        auto log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(linesNaming(log, "storage: "), 1u) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_EQ(log.find(c.never), std::string::npos) << log;
        // Nothing of the home was renamed for it.
        EXPECT_TRUE(fs::is_directory(voices));
        EXPECT_TRUE(setAsideCopies(Directories::documents(), "audio").empty());
        EXPECT_TRUE(fs::is_regular_file(Directories::documents() / "image"));
    }
    EXPECT_FALSE(fs::exists(outside / "x"));
}

// Whether a path names a file of the home goes by how it is written.
TEST_F(HomeFileTest, AHomePathIsOneWrittenInsideTheHome)
{
    const std::pair<fs::path, bool> cases[] = {
        { Directories::documents() / "videos" / "1.mov", true },
        { Directories::home() / "settings.json", true },
        { Directories::home() / "not-yet" / "made", true },
        { Directories::home() / ".." / "elsewhere", false },
        { home().parent_path() / "elsewhere", false },
        { "/proc/self/status", false },
        { Directories::home(), true },
    };
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(isHomePath(path), inside) << path;
    // Also when the home is named through a link.
    auto link = home().parent_path() / (home().filename().string() + "-link");
    fs::create_directory_symlink(home(), link);
    Directories::setHome(link);
    EXPECT_TRUE(isHomePath(link / "Documents" / "x"));
    EXPECT_TRUE(isHomePath(home() / "Documents" / "x"));
    EXPECT_FALSE(isHomePath(link.parent_path() / "x"));
    fs::remove(link);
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
