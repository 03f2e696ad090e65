// Saving movies into the photo library: a whole copy that the picker then offers, progress
// on the main thread up to the movie's size, a second copy beside the first, and a missing
// movie, a full disk or an unusable library reported with nothing half-written left behind
// and the movie untouched.

#include "kit/ui/SavedPhotosAlbum.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/ImagePickerController.h"
#include "support/Fixture.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace kit;
namespace fs = std::filesystem;

namespace {

class SavedPhotosAlbumTest : public zun::test::Fixture {
protected:
    // Clears the free-space function that the failure test installs, so its fixed value cannot
    // reach tests that run later; this runs before the base fixture tears down.
    void TearDown() override
    {
        SavedPhotosAlbum::setFreeSpaceFunction({});
        Fixture::TearDown();
    }

    // Writes a movie of exactly `bytes` bytes into the documents folder, creating the folder
    // first. Byte i is i*7 truncated to a char, so byte 37 is 259 mod 256 = 3, and a shifted or
    // truncated copy compares unequal. The temporary ofstream closes at the end of its statement,
    // so the file is complete on return.
    fs::path makeMovie(const std::string& name, std::size_t bytes)
    {
        fs::create_directories(Directories::documents());
        fs::path path = Directories::documents() / name;
        std::string content(bytes, '\0');
        for (std::size_t i = 0; i < bytes; ++i)
            content[i] = static_cast<char>(i * 7);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // A file that cannot be opened reads as an empty string.
    static std::string bytesOf(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Saves and runs the main loop until the completion came.
    Result<fs::path> save(const fs::path& movie)
    {
        // Stays empty until the completion runs, which keeps a missing completion apart from a
        // failed Result.
        std::optional<Result<fs::path>> result;
        SavedPhotosAlbum::saveVideo(
            movie, [&](Result<fs::path> item) { result = std::move(item); },
            [&](std::uint64_t copied, std::uint64_t total) {
                EXPECT_TRUE(RunLoop::main().isMainThread());
                // lastCopied is a member, so it carries over between saves and must be reset
                // before a second save on the same fixture.
                EXPECT_GE(copied, lastCopied);
                lastCopied = copied;
                lastTotal = total;
            });
        // If the completion never arrives, this expectation fails and value_or returns an error,
        // so the caller's assertion reports a failure instead of reading an empty optional.
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(Error { "test", 0, "no completion" }));
    }

    // Sorted so comparisons do not depend on directory order; with the error_code overload, a
    // missing or non-folder library gives an empty list instead of throwing.
    static std::vector<std::string> library()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(ImagePickerController::libraryDirectory(), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::uint64_t lastCopied = 0;
    std::uint64_t lastTotal = 0;
};

TEST_F(SavedPhotosAlbumTest, AMovieIsCopiedWholeWithProgressAndTheSecondCopyGoesBeside)
{
    // 3 * 1024 * 1024 + 17 = 3,145,745 bytes, which is not a whole number of mebibytes, so a copy
    // that drops the tail fails the byte comparison.
    fs::path movie = makeMovie("1418000000.mov", 3 * 1024 * 1024 + 17);
    auto item = save(movie);
    ASSERT_TRUE(item) << item.error().message;
    EXPECT_EQ(*item, ImagePickerController::libraryDirectory() / "1418000000.mov");
    EXPECT_EQ(bytesOf(*item), bytesOf(movie));
    EXPECT_EQ(lastCopied, lastTotal);
    EXPECT_EQ(lastTotal, 3u * 1024 * 1024 + 17);
    auto picker = ImagePickerController::create();
    picker->setMediaTypes({ ImagePickerController::kMediaTypeMovie });
    EXPECT_EQ(picker->items(), std::vector<fs::path> { *item }) << "the picker offers the saved movie";

    lastCopied = 0;
    auto second = save(movie);
    ASSERT_TRUE(second);
    // The second save of the same name gets a -1 suffix and sorts first, because '-' sorts before
    // '.'.
    EXPECT_EQ(library(), (std::vector<std::string> { "1418000000-1.mov", "1418000000.mov" }));
    EXPECT_TRUE(fs::exists(movie)) << "the movie itself stays";
}

TEST_F(SavedPhotosAlbumTest, FailuresAreReportedAndLeaveNothingHalfWritten)
{
    struct Case {
        const char* name;
        bool missing;
        std::uint64_t freeSpace;
        bool libraryIsAFile;
        int code;
    };
    // Each case trips one check: a missing file with ample space, 1000 bytes free against a
    // 5000-byte movie, or a regular file where the library folder should be.
    const Case cases[] = {
        { "missing movie", true, 1ull << 40, false, SavedPhotosAlbum::MissingFile },
        { "full disk", false, 1000, false, SavedPhotosAlbum::NotEnoughSpace },
        { "no library folder", false, 1ull << 40, true, SavedPhotosAlbum::WriteFailed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the library before each case keeps a previous case's leftovers from hiding or
        // causing a failure.
        fs::remove_all(ImagePickerController::libraryDirectory());
        if (c.libraryIsAFile)
            std::ofstream(ImagePickerController::libraryDirectory()) << "not a folder";
        fs::path movie = c.missing ? Directories::documents() / "gone.mov" : makeMovie("kept.mov", 5000);
        std::string before = c.missing ? std::string() : bytesOf(movie);
        SavedPhotosAlbum::setFreeSpaceFunction([c](const fs::path&) { return c.freeSpace; });
        auto item = save(movie);
        ASSERT_FALSE(item);
        EXPECT_EQ(item.error().domain, SavedPhotosAlbum::kErrorDomain);
        EXPECT_EQ(item.error().code, c.code);
        // Skipped for the file case, where library() is empty anyway because iterating a regular
        // file fails, so the check would prove nothing.
        if (!c.libraryIsAFile) {
            EXPECT_TRUE(library().empty()) << "no partial copy";
        }
        if (!c.missing) {
            EXPECT_EQ(bytesOf(movie), before);
        }
        fs::remove_all(ImagePickerController::libraryDirectory());
    }
}

}
