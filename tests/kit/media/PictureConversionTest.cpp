// Decoded video pictures of the sizes people film and share at, through every path that
// turns them into the kit's images: the player, the thumbnail maker and the converter that
// the camera's stills go through. libswscale writes whole blocks of pixels past the end of a
// row, from code the sanitizers do not see; these tests also run in a build without
// sanitizers under valgrind, which sees every write past a buffer (tests/CMakeLists.txt).
// Without either, a picture whose right-most columns were skipped still shows here as
// pixels that are not the movie's colour.

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/FrameImage.h"
#include "kit/media/ImageGenerator.h"
#include "kit/media/MoviePlayback.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/PictureConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PictureSize {
    int width;
    int height;
};

std::string nameOf(const PictureSize& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Portrait and landscape phone recordings, shared clips and a few odd ones: widths that are
// and are not multiples of 16, 8 and 4, even and odd heights.
const std::vector<PictureSize> kMovieSizes { { 360, 640 }, { 360, 480 }, { 1080, 1920 }, { 184, 320 }, { 200, 356 },
    { 424, 240 }, { 856, 480 }, { 362, 642 }, { 1242, 2208 }, { 540, 960 }, { 364, 640 }, { 366, 640 }, { 750, 1334 },
    { 640, 1136 }, { 720, 1280 }, { 480, 854 }, { 180, 320 }, { 2, 2 } };

// The movies' colour, B, G, R: far from grey, so that a converted picture that went wrong
// (swapped channels, a plane missed) is not near it by chance.
constexpr std::uint8_t kBlue = 40, kGreen = 160, kRed = 220;
// What 4:2:0 coding and back moves a flat colour by, at most.
constexpr int kTolerance = 12;

bool near(int value, int wanted)
{
    return std::abs(value - wanted) <= kTolerance;
}

// Every pixel, the last column and the last row included, is opaque and of the colour (B,
// G, R); answers the first one that is not, as "x,y".
std::string firstWrongPixel(
    const std::uint8_t* pixels, int bytesPerRow, int width, int height, const std::uint8_t* colour)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * bytesPerRow;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * 4;
            if (!near(p[0], colour[0]) || !near(p[1], colour[1]) || !near(p[2], colour[2]) || p[3] != 255)
                return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

constexpr std::uint8_t kMovieColour[] = { kBlue, kGreen, kRed };

std::string firstWrongPixel(const kit::Image& image, const std::uint8_t* colour = kMovieColour)
{
    return firstWrongPixel(image.pixels(), image.bytesPerRow(), image.pixelWidth(), image.pixelHeight(), colour);
}

class PictureConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zun-pictures-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // A short movie of the size in the movie colour, as the recorder writes them.
    std::filesystem::path movie(PictureSize size)
    {
        auto path = m_folder / (nameOf(size) + ".mp4");
        kit::MovieWriterSettings settings;
        settings.width = size.width;
        settings.height = size.height;
        settings.speedPreset = "ultrafast";
        auto writer = kit::MovieWriter::create(path, settings);
        EXPECT_TRUE(writer) << writer.error().message;
        if (!writer)
            return path;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = kBlue, pixels[i + 1] = kGreen, pixels[i + 2] = kRed, pixels[i + 3] = 255;
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_TRUE((*writer)->appendFrame(pixels.data(), size.width * 4, frame));
        EXPECT_TRUE((*writer)->finishWriting());
        return path;
    }

    std::filesystem::path m_folder;
};

TEST_F(PictureConversionTest, ThumbnailsAndThePlayerShowEveryPixelOfEverySize)
{
    for (const auto& size : kMovieSizes) {
        if (size.width % 2 || size.height % 2)
            continue; // The movie writer's 4:2:0 pictures have even sides.
        SCOPED_TRACE(nameOf(size));
        auto path = movie(size);

        auto thumbnail = kit::ImageGenerator(path).copyImageAtTime(kit::MediaTime::make(0, 600));
        ASSERT_TRUE(thumbnail) << thumbnail.error().message;
        EXPECT_EQ(thumbnail->width(), size.width);
        EXPECT_EQ(thumbnail->height(), size.height);
        EXPECT_EQ(firstWrongPixel(thumbnail->data(), thumbnail->bytesPerRow(), thumbnail->width(), thumbnail->height(),
                      kMovieColour),
            "");

        bool opened = false;
        std::string failure;
        kit::MoviePlayback::Listener listener;
        listener.opened = [&](const kit::MovieInfo&) { opened = true; };
        listener.failed = [&](const kit::Error& error) { failure = error.message; };
        auto playback = kit::MoviePlayback::open("file://" + path.string(), 0, listener);
        ASSERT_TRUE(playback) << playback.error().message;
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return opened || !failure.empty(); }));
        ASSERT_EQ(failure, "");
        (*playback)->setRunning(true);
        std::shared_ptr<kit::Image> shown;
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
            shown = (*playback)->tick().frame;
            return shown != nullptr || !failure.empty();
        }));
        ASSERT_NE(shown, nullptr) << failure;
        EXPECT_EQ(shown->pixelWidth(), size.width);
        EXPECT_EQ(shown->pixelHeight(), size.height);
        EXPECT_EQ(firstWrongPixel(*shown), "");
        // The copy that a view may keep has rows of its own length.
        auto copy = shown->copy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(firstWrongPixel(*copy), "");

        auto decoded = kit::MoviePlayback::decodeAllPictures(path.string());
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, 2);
    }
}

// The camera's stills come as whatever the device gives: planar 4:2:0 and 4:2:2 (full range
// from a motion-JPEG camera), packed 4:2:2 and semi-planar 4:2:0.
TEST_F(PictureConversionTest, TheCamerasFormatsConvertEveryPixelOfOddAndEvenSizes)
{
    struct Format {
        AVPixelFormat format;
        const char* name;
    };
    const Format formats[] = { { AV_PIX_FMT_YUV420P, "yuv420p" }, { AV_PIX_FMT_YUVJ422P, "yuvj422p" },
        { AV_PIX_FMT_YUYV422, "yuyv422" }, { AV_PIX_FMT_NV12, "nv12" } };
    auto sizes = kMovieSizes;
    sizes.insert(sizes.end(), { { 181, 321 }, { 359, 639 }, { 1079, 1919 }, { 1, 1 }, { 3, 5 } });
    kit::PictureConverter converter;
    for (const auto& format : formats) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(format.name) + " " + nameOf(size));
            std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
            frame->format = format.format;
            frame->width = size.width;
            frame->height = size.height;
            ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
            // Y, Cb, Cr of the movies' colour in limited range.
            const std::uint8_t y = 157, cb = 66, cr = 163;
            for (int row = 0; row < size.height; ++row) {
                std::uint8_t* line = frame->data[0] + static_cast<std::ptrdiff_t>(row) * frame->linesize[0];
                if (format.format == AV_PIX_FMT_YUYV422) {
                    for (int x = 0; x < (size.width + 1) / 2; ++x)
                        line[4 * x] = y, line[4 * x + 1] = cb, line[4 * x + 2] = y, line[4 * x + 3] = cr;
                } else {
                    std::fill(line, line + size.width, y);
                }
            }
            int chromaRows = format.format == AV_PIX_FMT_YUVJ422P ? size.height : (size.height + 1) / 2;
            int chromaWidth = (size.width + 1) / 2;
            for (int row = 0; row < chromaRows && format.format != AV_PIX_FMT_YUYV422; ++row) {
                if (format.format == AV_PIX_FMT_NV12) {
                    std::uint8_t* line = frame->data[1] + static_cast<std::ptrdiff_t>(row) * frame->linesize[1];
                    for (int x = 0; x < chromaWidth; ++x)
                        line[2 * x] = cb, line[2 * x + 1] = cr;
                    continue;
                }
                std::fill_n(frame->data[1] + static_cast<std::ptrdiff_t>(row) * frame->linesize[1], chromaWidth, cb);
                std::fill_n(frame->data[2] + static_cast<std::ptrdiff_t>(row) * frame->linesize[2], chromaWidth, cr);
            }
            auto picture = converter.convert(*frame);
            ASSERT_TRUE(picture) << picture.error().message;
            EXPECT_EQ((*picture)->pixelWidth(), size.width);
            EXPECT_EQ((*picture)->pixelHeight(), size.height);
            // Full range reads the same bytes as another colour; either way the picture is
            // of one colour, that of its first pixel, which must be opaque.
            const std::uint8_t* first = (*picture)->pixels();
            EXPECT_EQ(first[3], 255);
            if (format.format != AV_PIX_FMT_YUVJ422P) {
                EXPECT_EQ(firstWrongPixel(**picture), "");
            }
            EXPECT_EQ(firstWrongPixel(**picture, first), "");
        }
    }
}

TEST_F(PictureConversionTest, APictureTooLargeToHoldFailsInsteadOfCrashing)
{
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    // The decoder's header says more than the kit holds; the planes are never read.
    frame->width = 30000;
    frame->height = 30000;
    kit::PictureConverter converter;
    auto picture = converter.convert(*frame);
    ASSERT_FALSE(picture);
    EXPECT_NE(picture.error().message.find("30000"), std::string::npos) << picture.error().message;
}

}
