/*
 * Tests how VideoManager handles movie files under the documents directory. It covers cutting a
 * movie into numbered ".dat" slices, reading sizes above the 32-bit range, replacing a recording
 * by moving a file in, deleting, and reading durations and thumbnails. The fixture's two helpers
 * write the inputs: writeBytes makes a file whose bytes encode their own offset, and writeMovie
 * encodes a small real movie. Because the cutting cases reuse one movie name, each case also
 * checks that slices from the case before it are gone.
 */
#include "support/Fixture.h"

#include "Common/VideoManager/VideoManager.h"
#include "kit/foundation/Directories.h"
#include "kit/graphics/Image.h"
#include "kit/media/MovieWriter.h"

#include <fstream>
#include <vector>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

// Shared helpers for the tests below; home() comes from the Fixture base.
class VideoManagerTest : public Fixture {
protected:
    // A file of `size` bytes whose every byte tells its position, so that slices can be
    // checked for their place in the movie.
    static void writeBytes(const fs::path& path, std::int64_t size)
    {
        // trunc matters because the cases reuse one path: without it, a shorter file written after
        // a longer one would keep the longer tail.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The file is written in 64 KiB chunks, so even a large size needs only one buffer.
        std::vector<char> chunk(65536);
        for (std::int64_t at = 0; at < size;) {
            // The last chunk is cut to what remains. For example, 2,500,000 bytes give 38 full
            // chunks and then 10,656 bytes.
            auto n = static_cast<std::size_t>(std::min<std::int64_t>(chunk.size(), size - at));
            // Each byte is its absolute offset modulo 251, not its offset within the chunk, so the
            // pattern runs on across chunk boundaries.
            for (std::size_t i = 0; i < n; ++i)
                chunk[i] = static_cast<char>((at + static_cast<std::int64_t>(i)) % 251);
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            at += static_cast<std::int64_t>(n);
        }
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from void
    // functions, and this one returns the path.
    static std::string writeMovie(const fs::path& path, int frames)
    {
        kit::MovieWriterSettings settings;
        settings.width = 32;
        settings.height = 32;
        settings.speedPreset = "ultrafast";
        auto writer = kit::MovieWriter::create(path, settings);
        EXPECT_TRUE(writer);
        // 32 x 32 pixels at 4 bytes each, all mid-grey; the row stride passed below is 32 * 4.
        std::vector<std::uint8_t> pixels(32 * 32 * 4, 0x80);
        for (int i = 0; i < frames; ++i)
            EXPECT_TRUE((*writer)->appendFrame(pixels.data(), 32 * 4, i));
        EXPECT_TRUE((*writer)->finishWriting());
        return path.string();
    }
};

// Every slice holds at most 1,048,576 bytes. The last slice holds the remainder, and an empty
// movie gives no slice at all.
TEST_F(VideoManagerTest, CutsMoviesIntoSlicesOfOneMebibyte)
{
    struct Case {
        std::int64_t size;
        std::vector<std::int64_t> slices;
    };
    // For example, 2,500,000 = 2 * 1,048,576 + 402,848, which gives three slices.
    const Case cases[] = {
        { 1'048'576, { 1'048'576 } },
        { 2'500'000, { 1'048'576, 1'048'576, 402'848 } },
        { 1, { 1 } },
        { 1'048'577, { 1'048'576, 1 } },
        { 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Every case writes to the same movie name, so a later, shorter case overwrites the file
        // left by an earlier, longer one.
        writeBytes(VideoManager::getVideoPathWithName("1418000000.mov"), c.size);
        // The return value is the number of slices written: zero for an empty movie, and also zero
        // for a missing one.
        ASSERT_EQ(VideoManager::cutVideoWithName("1418000000.mov"), c.slices.size());
        std::int64_t offset = 0;
        for (std::size_t i = 0; i < c.slices.size(); ++i) {
            // Slice files are numbered from 1, not 0.
            auto slice = VideoManager::getCuttedVideoPathWithName(std::to_string(i + 1) + ".dat");
            EXPECT_EQ(VideoManager::getfileSizeWithPath(slice), c.slices[i]);
            std::ifstream in(slice, std::ios::binary);
            char first = 0;
            in.read(&first, 1);
            if (c.slices[i] > 0) {
                // The first byte shows where a slice began. For example, the second slice starts
                // at offset 1,048,576, and 1,048,576 % 251 = 149.
                EXPECT_EQ(static_cast<unsigned char>(first), offset % 251) << "slice " << i + 1;
            }
            offset += c.slices[i];
        }
        // A shorter movie after a longer one leaves no stale higher-numbered slice.
        EXPECT_FALSE(
            fs::exists(VideoManager::getCuttedVideoPathWithName(std::to_string(c.slices.size() + 1) + ".dat")));
    }
    // A movie that does not exist cuts into no slices and returns 0.
    EXPECT_EQ(VideoManager::cutVideoWithName("missing.mov"), 0u);
    VideoManager::clearSliceVideo();
    // After clearSliceVideo, nothing is left at videos/videos.dat under documents.
    EXPECT_FALSE(fs::exists(kit::Directories::documents() / "videos/videos.dat"));
}

// 3 GiB is above the largest 32-bit signed value, so a narrower size type would fail here. An
// absent path and a missing file both read as 0.
TEST_F(VideoManagerTest, SizesAreSixtyFourBit)
{
    // A sparse file of 3 GiB costs no disk space.
    auto path = home() / "big.mov";
    {
        // One byte is written first, so that resize_file then grows an existing file.
        std::ofstream(path).put('x');
    }
    fs::resize_file(path, 3LL * 1024 * 1024 * 1024);
    EXPECT_EQ(VideoManager::getfileSizeWithPath(path.string()), 3'221'225'472LL);
    EXPECT_EQ(VideoManager::getfileSizeWithPath(std::nullopt), 0);
    EXPECT_EQ(VideoManager::getfileSizeWithPath((home() / "none").string()), 0);
}

TEST_F(VideoManagerTest, SavesMovesAndDeletesRecordings)
{
    // The directory does not exist until a path is first asked for; the check two lines below
    // shows that the request creates it.
    EXPECT_FALSE(fs::exists(VideoManager::defaultVideoPath()));
    auto target = VideoManager::getVideoPathWithName("1418000000.mov");
    EXPECT_TRUE(fs::is_directory(VideoManager::defaultVideoPath())) << "asking for a path creates the directory";
    EXPECT_EQ(target, (kit::Directories::documents() / "videos" / "1418000000.mov").string());

    writeBytes(target, 10);
    auto source = home() / "tmp.mov";
    writeBytes(source, 20);
    // The source is moved over the 10-byte file already at the target. Success returns the target
    // path; a missing source returns nothing.
    auto saved = VideoManager::saveVideoWithName("1418000000.mov", source.string());
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, target);
    EXPECT_EQ(VideoManager::getfileSizeWithPath(target), 20) << "the old file was replaced";
    EXPECT_FALSE(fs::exists(source)) << "moved, not copied";
    EXPECT_FALSE(VideoManager::saveVideoWithName("x.mov", (home() / "nothing.mov").string()));

    // An empty name and an absent name must both leave the existing recording alone.
    VideoManager::deleteVideoWithName(std::string());
    VideoManager::deleteVideoWithName(std::nullopt);
    EXPECT_TRUE(fs::exists(target));
    VideoManager::deleteVideoWithName("1418000000.mov");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(VideoManagerTest, ReadsDurationsAndKeepsThumbnails)
{
    // 310 frames at 24 a second: 12.9 s, reported as 12.
    auto movie = writeMovie(home() / "clip.mp4", 310);
    // The duration is truncated to whole seconds, not rounded: 310 / 24 = 12.92 gives 12.
    EXPECT_EQ(VideoManager::getDurationFromMovieUrl(movie), 12);
    EXPECT_EQ(VideoManager::getDurationFromMovieUrl("file://" + movie), 12);
    EXPECT_EQ(VideoManager::getDurationFromMovieUrl((home() / "none.mov").string()), 0);

    // The frame is taken 6.45 s into the movie, and it keeps the movie's 32-pixel width.
    auto thumb = VideoManager::getThumbImageFromMovie(movie, 6.45);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelWidth(), 32);
    EXPECT_FALSE(VideoManager::getThumbImageFromMovie(std::nullopt, 1));
    EXPECT_FALSE(VideoManager::getThumbImageFromMovie((home() / "none.mov").string(), 1));

    // Saving a null image writes no file.
    VideoManager::saveVideoThumb(nullptr, "1418000000.png");
    EXPECT_FALSE(fs::exists(VideoManager::getVideoThumbPathWithName("1418000000.png")));
    VideoManager::saveVideoThumb(thumb, "1418000000.png");
    auto back = VideoManager::readVideoThumbWithName("1418000000.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 32);
    // One pixel is compared after the write and read back through the saved file.
    EXPECT_EQ(back->pixelAt(5, 5), thumb->pixelAt(5, 5));
    VideoManager::deleteVideoThumbWithName("1418000000.png");
    EXPECT_FALSE(VideoManager::readVideoThumbWithName("1418000000.png"));
}

}
}
