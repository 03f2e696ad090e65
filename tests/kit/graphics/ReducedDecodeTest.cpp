// Pictures decoded at the size they are shown: measured from their header first, reduced
// while their rows come, and the same pixels as Cairo's own loader where nothing is reduced.
// These tests use no fixture of the app, so that they also run without sanitizers, where
// libpng and libjpeg write into the rows the kit allocates.

#include "kit/graphics/Image.h"
#include "support/JpegFiles.h"
#include "support/PngFiles.h"
#include "support/ResidentMemory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <png.h>

using namespace kit;
using zun::test::kQuarterColours;

namespace {

// The colour at the middle of each quarter, top left to bottom right.
void expectQuarters(const Image& image, const std::string& what)
{
    int w = image.pixelWidth(), h = image.pixelHeight();
    std::pair<int, int> middles[4]
        = { { w / 4, h / 4 }, { 3 * w / 4, h / 4 }, { w / 4, 3 * h / 4 }, { 3 * w / 4, 3 * h / 4 } };
    for (int quarter = 0; quarter < 4; ++quarter) {
        uint32_t pixel = image.pixelAt(middles[quarter].first, middles[quarter].second);
        for (int shift : { 0, 8, 16, 24 }) {
            int got = static_cast<int>(pixel >> shift & 0xff);
            int wanted = static_cast<int>(kQuarterColours[quarter] >> shift & 0xff);
            EXPECT_NEAR(got, wanted, 8) << what << ": quarter " << quarter << std::hex << " is " << pixel;
        }
    }
}

// The CRC that closes a PNG chunk, over its type and data.
uint32_t chunkCrc(const uint8_t* bytes, size_t length)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

std::span<const uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

}

TEST(ReducedDecodeTest, TheSizeCoversTheViewWithinTheBoundAndNeverGrows)
{
    struct Case {
        int width, height;
        DecodeSize size;
        int outWidth, outHeight;
    };
    const DecodeSize screen { 0, 0, 640 * 1136, 1136 };
    for (Case c : {
             Case { 5000, 5000, { 640, 640 }, 640, 640 },
             // Covering the view: the shorter side meets it, proportions kept.
             Case { 5000, 2500, { 640, 640 }, 1280, 640 },
             Case { 2500, 5000, { 640, 200 }, 640, 1280 },
             Case { 4999, 5000, { 640, 640 }, 640, 640 },
             // Never enlarged, and nothing asked keeps the whole picture.
             Case { 300, 200, { 640, 640 }, 300, 200 },
             Case { 300, 200, {}, 300, 200 },
             // The bound of what may be kept, with or without a view.
             Case { 5000, 5000, screen, 852, 852 },
             Case { 5000, 5000, { 2000, 2000, 640 * 1136, 1136 }, 852, 852 },
             Case { 100, 100000, screen, 1, 1136 },
             Case { 640, 1136, screen, 640, 1136 },
             Case { 1136, 640, screen, 1136, 640 },
             Case { 3, 5, { 1, 1 }, 1, 1 },
         }) {
        auto [w, h] = c.size.pixelSizeFor(c.width, c.height);
        EXPECT_EQ(w, c.outWidth) << c.width << " x " << c.height << " for " << c.size.coverWidth;
        EXPECT_EQ(h, c.outHeight) << c.width << " x " << c.height << " for " << c.size.coverWidth;
    }
}

TEST(ReducedDecodeTest, EveryKindOfPngDecodesAsCairosOwnLoaderDoes)
{
    // Colours, alpha from clear to opaque, and a width that leaves odd bits at row ends.
    auto colour = [](int x, int y) {
        uint32_t alpha = static_cast<uint32_t>((x * 37 + y * 11) % 256);
        return alpha << 24 | static_cast<uint32_t>(x * 19 % 256) << 16 | static_cast<uint32_t>(y * 23 % 256) << 8
            | static_cast<uint32_t>((x + y) * 7 % 256);
    };
    auto fewColours = [&](int x, int y) { return colour(x % 4, y % 3); };
    struct Case {
        int colourType, depth;
        bool interlaced;
    };
    for (Case c : { Case { PNG_COLOR_TYPE_RGB, 8, false }, Case { PNG_COLOR_TYPE_RGB, 16, false },
             Case { PNG_COLOR_TYPE_RGB_ALPHA, 8, false }, Case { PNG_COLOR_TYPE_RGB_ALPHA, 16, true },
             Case { PNG_COLOR_TYPE_GRAY, 1, false }, Case { PNG_COLOR_TYPE_GRAY, 4, true },
             Case { PNG_COLOR_TYPE_GRAY, 16, false }, Case { PNG_COLOR_TYPE_GRAY_ALPHA, 8, true },
             Case { PNG_COLOR_TYPE_PALETTE, 8, false }, Case { PNG_COLOR_TYPE_PALETTE, 4, true },
             Case { PNG_COLOR_TYPE_RGB, 8, true } }) {
        bool palette = c.colourType == PNG_COLOR_TYPE_PALETTE;
        auto png = zun::test::pngBytes({ 13, 7, c.colourType, c.depth, c.interlaced,
            palette ? std::function<uint32_t(int, int)>(fewColours) : colour });
        std::string what = "type " + std::to_string(c.colourType) + " depth " + std::to_string(c.depth)
            + (c.interlaced ? " interlaced" : "");
        auto cairos = Image::fromData(png);
        auto ours = Image::fromData(png, 2, DecodeSize {});
        ASSERT_TRUE(cairos) << what;
        ASSERT_TRUE(ours) << what << ": " << ours.error().message;
        ASSERT_EQ((*ours)->pixelWidth(), 13) << what;
        ASSERT_EQ((*ours)->pixelHeight(), 7) << what;
        EXPECT_EQ((*ours)->scale(), 2) << what;
        EXPECT_FALSE((*ours)->isReduced()) << what;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ((*ours)->pixelAt(x, y), (*cairos)->pixelAt(x, y)) << what << " at " << x << ", " << y;
        }
    }
}

TEST(ReducedDecodeTest, APictureLargerThanItsViewComesOutAtTheViewsSize)
{
    auto png = zun::test::quarteredPng(400, 300);
    auto interlaced = zun::test::pngBytes({ 400, 300, PNG_COLOR_TYPE_RGB, 8, true,
        [](int x, int y) { return kQuarterColours[(y >= 150 ? 2 : 0) + (x >= 200 ? 1 : 0)]; } });
    auto decodedPng = Image::fromData(png);
    ASSERT_TRUE(decodedPng);
    auto jpeg = *(*decodedPng)->jpegData(1);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        DecodeSize size;
        int width, height;
        bool reduced;
    };
    for (Case c :
        { Case { "PNG", &png, { 100, 100 }, 133, 100, true },
            Case { "PNG bounded", &png, { 0, 0, 1200, 0 }, 40, 30, true },
            Case { "interlaced PNG", &interlaced, { 100, 100 }, 133, 100, true },
            // Less than halved: read whole, then reduced.
            Case { "interlaced PNG", &interlaced, { 300, 300 }, 400, 300, false },
            Case { "interlaced PNG", &interlaced, { 200, 200 }, 266, 200, true },
            Case { "JPEG", &jpeg, { 100, 100 }, 133, 100, true },
            // An exact size that is no eighth of the picture's.
            Case { "JPEG", &jpeg, { 70, 70 }, 93, 70, true }, Case { "JPEG", &jpeg, { 400, 300 }, 400, 300, false } }) {
        auto decoded = Image::fromData(*c.bytes, 2, c.size);
        ASSERT_TRUE(decoded) << c.what << ": " << decoded.error().message;
        EXPECT_EQ((*decoded)->pixelWidth(), c.width) << c.what << " for " << c.size.coverWidth;
        EXPECT_EQ((*decoded)->pixelHeight(), c.height) << c.what << " for " << c.size.coverWidth;
        EXPECT_EQ((*decoded)->isReduced(), c.reduced) << c.what << " for " << c.size.coverWidth;
        EXPECT_EQ((*decoded)->scale(), 2);
        expectQuarters(**decoded, c.what);
    }
}

TEST(ReducedDecodeTest, AJpegTurnedByItsOrientationIsSizedUpright)
{
    auto source = Image::fromData(zun::test::quarteredPng(400, 300));
    ASSERT_TRUE(source);
    auto jpeg = *(*source)->jpegData(1);
    // Orientation 6: the stored picture is turned a quarter clockwise to stand upright.
    std::vector<uint8_t> exif { 0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01,
        0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0 };
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    auto decoded = Image::fromData(jpeg, 1, DecodeSize { 100, 100 });
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ((*decoded)->pixelWidth(), 100);
    EXPECT_EQ((*decoded)->pixelHeight(), 133);
    // Turned, the red top-left quarter is at the top right.
    EXPECT_GT((*decoded)->pixelAt(75, 30) >> 16 & 0xff, 240u);
    EXPECT_LT((*decoded)->pixelAt(75, 30) & 0xff, 16u);
}

TEST(ReducedDecodeTest, AHugePictureForAThumbnailNeverExistsWhole)
{
    // 5000 x 5000 in a file of a few tens of KB: 100 MB if decoded whole.
    const std::string& huge = zun::test::hugeQuarteredPng();
    EXPECT_LT(huge.size(), 200'000u);
    auto thumbnail = Image::fromData(bytesOf(huge), 2, DecodeSize { 150, 150 });
    ASSERT_TRUE(thumbnail) << thumbnail.error().message;
    EXPECT_EQ((*thumbnail)->pixelWidth(), 150);
    EXPECT_EQ((*thumbnail)->pixelHeight(), 150);
    EXPECT_TRUE((*thumbnail)->isReduced());
    expectQuarters(**thumbnail, "5000 x 5000 for 150 x 150");
}

TEST(ReducedDecodeTest, TheHeaderIsMeasuredBeforeAnythingIsDecoded)
{
    auto png = zun::test::quarteredPng(40, 30);
    auto declaring = [&](uint32_t width, uint32_t height) {
        auto bytes = png;
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
            bytes[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
        }
        // A header with a sound checksum, so that only its size is wrong.
        uint32_t crc = chunkCrc(bytes.data() + 12, 17);
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        return bytes;
    };
    std::vector<uint8_t> noChunk(png.begin(), png.begin() + 16);
    std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size()) - 30);
    std::vector<uint8_t> words { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
    };
    for (const Case& c : { Case { "not a picture", words, 1 }, Case { "no header", noChunk, 2 },
             Case { "100000 x 100000", declaring(100000, 100000), 3 },
             Case { "25 megapixels and a row", declaring(5000, 5001), 3 },
             Case { "a side past 16384", declaring(20000, 10), 3 },
             // The header says more rows than the data holds.
             Case { "header larger than the rows", declaring(40, 3000), 4 }, Case { "cut short", cut, 4 } }) {
        auto decoded = Image::fromData(c.bytes, 1, DecodeSize { 10, 10 });
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error().domain, "image") << c.what;
        EXPECT_EQ(decoded.error().code, c.code) << c.what << ": " << decoded.error().message;
    }
}

// The memory reckoned from a header before a decode is what the decode then takes at its
// peak, or a little more: the queue of pictures lets decodes run side by side only while
// their reckoning fits its bound, so one reckoned short would overrun it. The progressive
// JPEGs keep every block's coefficients whatever size they are decoded at.
TEST(ReducedDecodeTest, TheMemoryReckonedFromTheHeaderCoversWhatTheDecodeTakes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory: measured in test_kit_graphics_unsanitized";
#endif
    // Every large block comes from the system and goes back to it, so that the resident
    // memory shows what each decode allocates.
    ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 64 * 1024), 1);
    constexpr int kSide = 3000;
    const DecodeSize thumbnail { 150, 150, 640 * 1136, 1136 };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DecodeSize size;
    };
    const Case cases[] = {
        { "PNG", zun::test::quarteredPng(kSide, kSide), thumbnail },
        { "interlaced PNG read from its last pass", zun::test::quarteredPng(kSide, kSide, true), thumbnail },
        { "interlaced PNG read whole", zun::test::quarteredPng(1200, 1200, true), { 900, 900 } },
        { "baseline JPEG", zun::test::quarteredJpeg(kSide, kSide, {}), thumbnail },
        { "progressive JPEG, colour at half size", zun::test::quarteredJpeg(kSide, kSide, { true, true }), thumbnail },
        { "progressive JPEG, colour at full size", zun::test::quarteredJpeg(kSide, kSide, { true, false }), thumbnail },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reckoned = Image::decodingBytes(c.bytes, c.size);
        ASSERT_TRUE(reckoned) << reckoned.error().message;
        zun::test::resetPeakResident();
        long before = zun::test::residentKiB();
        auto decoded = Image::fromData(c.bytes, 1, c.size);
        long taken = (zun::test::peakResidentKiB() - before) * 1024;
        ASSERT_TRUE(decoded) << decoded.error().message;
        expectQuarters(**decoded, c.what);
        EXPECT_GE(static_cast<long>(*reckoned) + (1 << 20), taken) << "reckoned " << *reckoned;
        // Not so much more that decodes that would fit side by side are made to wait.
        EXPECT_LE(static_cast<long>(*reckoned), 2 * taken + (4 << 20)) << "took " << taken;
    }
    // What a decode would refuse is refused as it would be.
    std::vector<uint8_t> words { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 };
    auto refused = Image::decodingBytes(words, thumbnail);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, 1);
}
