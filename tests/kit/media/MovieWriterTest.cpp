#include "MediaProbe.h"
#include "support/Fixture.h"

#include "kit/media/ImageGenerator.h"
#include "kit/media/MovieWriter.h"

#include <filesystem>
#include <vector>

namespace zun::test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
// Rows longer than the picture, as a surface may have them.
constexpr int kRowLength = kWidth * 4 + 64;

// A frame whose top 200 rows are solid red and whose rest is 8 x 8 blocks of random
// colours, new in every frame, so that the encoder spends its whole bit budget.
void paintFrame(std::vector<std::uint8_t>& pixels, std::uint32_t frame)
{
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * kRowLength;
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = row + x * 4;
            if (y < 200) {
                p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
                continue;
            }
            std::uint32_t colour = (frame * 7919u + static_cast<std::uint32_t>(x / 8) * 104729u
                                       + static_cast<std::uint32_t>(y / 8) * 1299709u)
                * 2654435761u;
            p[0] = colour >> 24, p[1] = colour >> 16, p[2] = colour >> 8, p[3] = 255;
        }
        // The padding must never reach the picture.
        std::fill(row + kWidth * 4, row + kRowLength, 0x7f);
    }
}

class MovieWriterTest : public Fixture { };

TEST_F(MovieWriterTest, WritesMainProfileH264WithTheRecorderSettings)
{
    auto path = (home() / "picture.mp4").string();
    kit::MovieWriterSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    auto writer = kit::MovieWriter::create(path, settings);
    ASSERT_TRUE(writer) << writer.error().message;

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kRowLength) * kHeight);
    // 60 frames with a gap (frame 30 dropped), as the capture loop may produce.
    for (std::int64_t frame = 0; frame < 61; ++frame) {
        if (frame == 30)
            continue;
        paintFrame(pixels, static_cast<std::uint32_t>(frame));
        auto appended = (*writer)->appendFrame(pixels.data(), kRowLength, frame);
        ASSERT_TRUE(appended) << appended.error().message;
    }
    EXPECT_FALSE((*writer)->appendFrame(pixels.data(), kRowLength, 60)) << "times must increase";
    ASSERT_TRUE((*writer)->finishWriting());
    EXPECT_FALSE((*writer)->isReadyForMoreMediaData());

    auto probe = probeMovie(path);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->streams.size(), 1u);
    const StreamProbe& video = *probe->video();
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.profile, 77) << "Main profile";
    EXPECT_EQ(video.level, 41);
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    EXPECT_EQ(video.timeBaseNum, 1);
    EXPECT_EQ(video.timeBaseDen, 24);
    EXPECT_EQ(probe->movieTimeScale, 24u);
    ASSERT_EQ(video.keyFlags.size(), 60u) << "every frame, the encoder drained";
    EXPECT_TRUE(video.keyFlags.front());
    EXPECT_LE(video.longestKeyFrameGap(), 24);
    EXPECT_NEAR(video.durationSeconds, 61.0 / 24, 0.01);
    // The average-rate control of a 2.5 s clip settles within about a third of its target.
    EXPECT_GT(video.bitsPerSecond(), 3.5e6);
    EXPECT_LT(video.bitsPerSecond(), 7.5e6);

    // Red stays red: the BGRA order is read correctly and the colour range is kept.
    kit::ImageGenerator generator(path);
    auto image = generator.copyImageAtTime(kit::MediaTime::make(12, 24));
    ASSERT_TRUE(image) << image.error().message;
    std::uint32_t pixel = image->pixelAt(320, 100);
    EXPECT_GT((pixel >> 16) & 0xff, 220u) << std::hex << pixel;
    EXPECT_LT((pixel >> 8) & 0xff, 40u) << std::hex << pixel;
    EXPECT_LT(pixel & 0xff, 40u) << std::hex << pixel;
}

TEST_F(MovieWriterTest, RefusesBadSettings)
{
    struct Case {
        int width, height, timeScale;
    };
    for (Case c : { Case { 0, 16, 24 }, Case { 15, 16, 24 }, Case { 16, 16, 0 } }) {
        kit::MovieWriterSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.timeScale = c.timeScale;
        EXPECT_FALSE(kit::MovieWriter::create(home() / "bad.mp4", settings)) << c.width << "x" << c.height;
    }
    kit::MovieWriterSettings settings;
    settings.width = 16;
    settings.height = 16;
    EXPECT_FALSE(kit::MovieWriter::create(home() / "missing-dir" / "x.mp4", settings));
}

}
}
