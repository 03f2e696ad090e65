/*
 * Tests Image encoding and decoding, loading from files and the bundle, scaling, stretching and
 * the limits on hostile input. The fixture writes raw 32-bit pixels, builds repeatable noisy
 * pictures, writes bytes to files under home() and extracts channels. Helpers further down build
 * JPEG streams with libjpeg that misstate their frame size or carry many progressive scans, so the
 * decoder's size and scan limits are reached with few bytes. Each test checks pixels, sizes,
 * scales, or failed results with their domain, code or message.
 */
#include "kit/graphics/Image.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/GraphicsContext.h"
#include "support/Fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <jpeglib.h>

using namespace kit;

namespace {

class ImageTest : public zun::test::Fixture {
protected:
    static void setPixel(Image& image, int x, int y, uint32_t argb)
    {
        // Writes the value in machine byte order at y rows of bytesPerRow plus 4 bytes per column,
        // so pixelAt later returns the same value, as the stretch test relies on; x and y must lie
        // inside the image.
        std::memcpy(image.mutablePixels() + y * image.bytesPerRow() + x * 4, &argb, 4);
    }
    // A picture with structure everywhere, so that compression has work to do.
    static std::shared_ptr<Image> noisy(int width, int height)
    {
        auto image = Image::createPixels(width, height);
        // A fixed seed and a linear congruential step give the same picture on every run.
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seed = seed * 1103515245 + 12345;
                // Bits 16 to 23 of the state give a grey for the red channel; green and blue ramp
                // with x and y, wrapping every 64 pixels.
                uint32_t grey = (seed >> 16) & 0xFF;
                setPixel(*image, x, y, 0xFF000000u | grey << 16 | ((x * 4) & 0xFF) << 8 | ((y * 4) & 0xFF));
            }
        }
        return image;
    }
    void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        // Creates or replaces the file with exactly these bytes.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // A shift of 24 gives alpha, 16 red, 8 green, 0 blue.
    static int channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }
};

TEST_F(ImageTest, PngRoundTripKeepsEveryPremultipliedPixel)
{
    auto image = Image::createPixels(3, 2);
    setPixel(*image, 0, 0, 0xFFFF0000);
    setPixel(*image, 1, 0, 0xFF00FF00);
    setPixel(*image, 2, 0, 0x80400000); // half-transparent red, premultiplied
    // A fully transparent pixel must come back as all zero.
    setPixel(*image, 0, 1, 0x00000000);
    setPixel(*image, 1, 1, 0xFFFFFFFF);
    setPixel(*image, 2, 1, 0xFF123456);
    auto png = image->pngData();
    ASSERT_TRUE(png);
    EXPECT_EQ(Image::sniff(*png), ImageFormat::Png);
    auto decoded = Image::fromData(*png);
    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_EQ((*decoded)->pixelWidth(), 3);
    ASSERT_EQ((*decoded)->pixelHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ((*decoded)->pixelAt(x, y), image->pixelAt(x, y)) << x << "," << y;
}

TEST_F(ImageTest, JpegRoundTripIsCloseAndOpaque)
{
    auto image = Image::withColor(Color::rgb255(200, 100, 50), { 16, 16 });
    // At the highest quality the flat colour stays within 3 per channel, and alpha is 255 because
    // JPEG stores none.
    auto jpeg = image->jpegData(1);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(Image::sniff(*jpeg), ImageFormat::Jpeg);
    auto decoded = Image::fromData(*jpeg);
    ASSERT_TRUE(decoded) << decoded.error().message;
    uint32_t pixel = (*decoded)->pixelAt(8, 8);
    EXPECT_EQ(channel(pixel, 24), 255);
    EXPECT_NEAR(channel(pixel, 16), 200, 3);
    EXPECT_NEAR(channel(pixel, 8), 100, 3);
    EXPECT_NEAR(channel(pixel, 0), 50, 3);
}

TEST_F(ImageTest, JpegQualityZeroCompressesMoreThanQualityOne)
{
    // Noise gives the encoder detail to drop, so the sizes at different qualities differ.
    auto image = noisy(64, 64);
    auto low = image->jpegData(0);
    auto middle = image->jpegData(0.5);
    auto high = image->jpegData(1);
    ASSERT_TRUE(low && middle && high);
    // Sizes must strictly grow from quality 0 through 0.5 to 1, and the smallest output still
    // decodes.
    EXPECT_LT(low->size(), middle->size());
    EXPECT_LT(middle->size(), high->size());
    EXPECT_TRUE(Image::fromData(*low));
}

TEST_F(ImageTest, FilesDecodeByContentNotByName)
{
    auto png = Image::withColor(Color::rgb(0, 0, 1), { 4, 4 })->pngData();
    auto jpeg = Image::withColor(Color::rgb(0, 1, 0), { 4, 4 })->jpegData(0.9);
    // Each file holds the other format's bytes, so decoding must follow content, not extension.
    writeFile(home() / "photo.jpg", *png);
    writeFile(home() / "icon.png", *jpeg);
    writeFile(home() / "noise.png", { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' });

    auto fromJpgName = Image::fromFile(home() / "photo.jpg");
    ASSERT_TRUE(fromJpgName) << fromJpgName.error().message;
    // The blue PNG decodes exactly despite its .jpg name.
    EXPECT_EQ((*fromJpgName)->pixelAt(1, 1), 0xFF0000FFu);
    auto fromPngName = Image::fromFile(home() / "icon.png");
    ASSERT_TRUE(fromPngName) << fromPngName.error().message;
    // The green JPEG is lossy, so only its green channel is checked, above 240.
    EXPECT_GT(channel((*fromPngName)->pixelAt(1, 1), 8), 240);

    // Bytes that are no picture, and a missing file, both fail.
    EXPECT_FALSE(Image::fromFile(home() / "noise.png"));
    EXPECT_FALSE(Image::fromFile(home() / "missing.png"));
}

TEST_F(ImageTest, JpegPhotosAreTurnedUprightByTheirExifOrientation)
{
    // 16 x 8, red on the left half and blue on the right.
    auto image = Image::createPixels(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            setPixel(*image, x, y, x < 8 ? 0xFFFF0000 : 0xFF0000FF);
    auto jpeg = *image->jpegData(1);
    auto withOrientation = [&](uint8_t orientation) {
        // The segment carries the given orientation and goes right after the JPEG's first two
        // bytes, ahead of all its other segments.
        std::vector<uint8_t> exif { 0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1,
            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0 };
        std::vector<uint8_t> bytes(jpeg.begin(), jpeg.begin() + 2);
        bytes.insert(bytes.end(), exif.begin(), exif.end());
        bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
        return bytes;
    };
    // Loose thresholds allow JPEG blur; the sampled points stay away from the red-blue boundary.
    auto isRed = [](uint32_t p) { return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60; };
    auto isBlue = [](uint32_t p) { return (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60; };
    struct Case {
        uint8_t orientation;
        int width, height;
        std::pair<int, int> red, blue;
    };
    // Orientation 1 keeps the picture; 3 turns it half round, moving red right; 6 turns it a
    // quarter clockwise, so the left half becomes the top of an 8 by 16 picture; 8 turns it the
    // other way, putting red at the bottom.
    for (Case c : { Case { 1, 16, 8, { 1, 4 }, { 14, 4 } }, Case { 3, 16, 8, { 14, 4 }, { 1, 4 } },
             Case { 6, 8, 16, { 4, 1 }, { 4, 14 } }, Case { 8, 8, 16, { 4, 14 }, { 4, 1 } } }) {
        auto decoded = Image::fromData(withOrientation(c.orientation));
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ((*decoded)->pixelWidth(), c.width) << int(c.orientation);
        EXPECT_EQ((*decoded)->pixelHeight(), c.height) << int(c.orientation);
        EXPECT_TRUE(isRed((*decoded)->pixelAt(c.red.first, c.red.second))) << int(c.orientation);
        EXPECT_TRUE(isBlue((*decoded)->pixelAt(c.blue.first, c.blue.second))) << int(c.orientation);
    }
}

TEST_F(ImageTest, BrokenAndHostileDataFailCleanly)
{
    auto png = *Image::withColor(Color::black(), { 8, 8 })->pngData();
    auto jpeg = *noisy(32, 32)->jpegData(0.8);
    // Half a PNG, its first 12 bytes, and a JPEG's first 4 bytes each leave the decoder too little
    // data.
    std::vector<uint8_t> truncatedPng(png.begin(), png.begin() + png.size() / 2);
    std::vector<uint8_t> truncatedHeader(png.begin(), png.begin() + 12);
    std::vector<uint8_t> jpegHeaderOnly(jpeg.begin(), jpeg.begin() + 4);
    // An IHDR that claims 100000 x 100000 pixels must be refused before any allocation.
    std::vector<uint8_t> hugePng = png;
    // Only these eight bytes change; the rest of the valid PNG is kept.
    hugePng[16] = 0, hugePng[17] = 0x01, hugePng[18] = 0x86, hugePng[19] = 0xA0;
    hugePng[20] = 0, hugePng[21] = 0x01, hugePng[22] = 0x86, hugePng[23] = 0xA0;
    for (const auto* bytes : { &truncatedPng, &truncatedHeader, &jpegHeaderOnly, &hugePng }) {
        auto result = Image::fromData(*bytes);
        // Each must fail, and each failure must report the domain image.
        EXPECT_FALSE(result);
        if (!result) {
            EXPECT_EQ(result.error().domain, "image");
        }
    }
    // Empty input fails too.
    EXPECT_FALSE(Image::fromData({}));
}

TEST_F(ImageTest, ScaleComesFromTheFileName)
{
    // 20 by 10 pixels, so at scale s the size in points is 20/s by 10/s.
    auto png = *Image::withColor(Color::white(0.5), { 20, 10 })->pngData();
    struct Case {
        const char* name;
        double scale;
    };
    for (Case c :
        { Case { "button@2x.png", 2 }, Case { "button@3x.png", 3 }, Case { "button.png", 1 }, Case { "@2x.png", 1 } }) {
        writeFile(home() / c.name, png);
        auto image = Image::fromFile(home() / c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ((*image)->scale(), c.scale) << c.name;
        EXPECT_EQ((*image)->size(), (Size { 20 / c.scale, 10 / c.scale })) << c.name;
    }
}

TEST_F(ImageTest, NamedPicturesComeFromTheBundleInTheirDoubleSizeForm)
{
    auto resources = home() / "resources";
    std::filesystem::create_directories(resources);
    writeFile(resources / "icon@2x.png", *Image::withColor(Color::rgb(1, 0, 0), { 40, 20 })->pngData());
    writeFile(resources / "icon.png", *Image::withColor(Color::rgb(0, 0, 1), { 20, 10 })->pngData());
    writeFile(resources / "broken@2x.png", { 1, 2, 3 });
    Bundle::main().setResourcePath(resources);
    // The @2x file wins over the plain one: red, scale 2, and 40 by 20 pixels making 20 by 10
    // points.
    auto icon = Image::named("icon");
    Bundle::main().setResourcePath({});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 2);
    EXPECT_EQ(icon->size(), (Size { 20, 10 }));
    EXPECT_EQ(icon->pixelAt(0, 0), 0xFFFF0000u);
    Bundle::main().setResourcePath(resources);
    // The second lookup must return the very object the first one did.
    EXPECT_EQ(Image::named("icon"), icon); // shared, as the phone caches named pictures
    // A broken @2x file gives null.
    EXPECT_EQ(Image::named("broken"), nullptr);
    EXPECT_EQ(Image::named("no-such-picture"), nullptr);
    // A name that climbs out of the resource folder gives null.
    EXPECT_EQ(Image::named("../etc/passwd"), nullptr);
    // Cleared so later tests see no resource path.
    Bundle::main().setResourcePath({});
}

TEST_F(ImageTest, ScalingAndOneColourImages)
{
    auto red = Image::withColor(Color::rgb(1, 0, 0), { 2, 2 });
    EXPECT_EQ(red->pixelAt(0, 0), 0xFFFF0000u);
    // 10 by 4 points at scale 2 makes 20 by 8 pixels.
    auto scaled = red->scaledToSize({ 10, 4 }, 2);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelWidth(), 20);
    EXPECT_EQ(scaled->pixelHeight(), 8);
    EXPECT_EQ(scaled->size(), (Size { 10, 4 }));
    // Edges stay solid: scaling must not blend in transparency from outside the picture.
    EXPECT_EQ(scaled->pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(scaled->pixelAt(19, 7), 0xFFFF0000u);
    // White at half alpha stores about 128 in the alpha byte.
    auto translucent = Image::withColor(Color::white(1, 0.5), { 1, 1 });
    EXPECT_NEAR(channel(translucent->pixelAt(0, 0), 24), 128, 1);
    // A zero dimension and 100000 by 100000 pixels both give null.
    EXPECT_EQ(Image::create({ 0, 10 }), nullptr);
    EXPECT_EQ(Image::createPixels(100000, 100000), nullptr);
}

// A 6 x 6 picture with 2-pixel caps: each corner its own colour, the edges and the middle
// others, so that every patch can be told apart once stretched.
class StretchTest : public ImageTest, public ::testing::WithParamInterface<double> { };

TEST_P(StretchTest, StretchedImageKeepsItsCorners)
{
    double scale = GetParam();
    auto source = Image::createPixels(6, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Columns and rows 0 to 1 and 4 to 5 are caps; a pixel in two cap bands is a corner,
            // in one an edge (black), in none the grey middle.
            bool left = x < 2, right = x >= 4, top = y < 2, bottom = y >= 4;
            uint32_t colour = 0xFF808080; // middle
            if (top && left)
                colour = 0xFFFF0000;
            else if (top && right)
                colour = 0xFF00FF00;
            else if (bottom && left)
                colour = 0xFF0000FF;
            else if (bottom && right)
                colour = 0xFFFFFFFF;
            else if (top || bottom || left || right)
                colour = 0xFF000000;
            setPixel(*source, x, y, colour);
        }
    }
    // Caps of 2 on every side keep corners and edges fixed while only the middle 2 by 2 stretches.
    auto stretchable = source->resizableImageWithCapInsets({ 2, 2, 2, 2 });
    ASSERT_TRUE(stretchable->isStretchable());

    // 40 by 30 points is 40 by 30 pixels at scale 1 and 80 by 60 at scale 2, where the 2-point
    // caps become 4 pixels.
    auto target = Image::create({ 40, 30 }, scale);
    GraphicsContext context(target);
    context.drawImage(*stretchable, { 0, 0, 40, 30 });
    int w = target->pixelWidth(), h = target->pixelHeight();
    int cap = static_cast<int>(2 * scale);
    // Every pixel on each corner's diagonal must be that corner's own colour, unblended with its
    // neighbours.
    for (int i = 0; i < cap; ++i) {
        EXPECT_EQ(target->pixelAt(i, i), 0xFFFF0000u);
        EXPECT_EQ(target->pixelAt(w - 1 - i, i), 0xFF00FF00u);
        EXPECT_EQ(target->pixelAt(i, h - 1 - i), 0xFF0000FFu);
        EXPECT_EQ(target->pixelAt(w - 1 - i, h - 1 - i), 0xFFFFFFFFu);
    }
    // The middles of the top and left edges are black; (cap, cap) is the first middle pixel and
    // the last check mirrors it.
    EXPECT_EQ(target->pixelAt(w / 2, 0), 0xFF000000u);
    EXPECT_EQ(target->pixelAt(0, h / 2), 0xFF000000u);
    EXPECT_EQ(target->pixelAt(cap, cap), 0xFF808080u);
    EXPECT_EQ(target->pixelAt(w / 2, h / 2), 0xFF808080u);
    EXPECT_EQ(target->pixelAt(w - 1 - cap, h - 1 - cap), 0xFF808080u);
}

INSTANTIATE_TEST_SUITE_P(Scales, StretchTest, ::testing::Values(1.0, 2.0));

TEST_F(ImageTest, StretchableImageLeavesAOnePointMiddle)
{
    auto image = Image::withColor(Color::black(), { 21, 30 });
    // 21 by 30 with left 10 and top 14: right = 21 - 10 - 1 = 10 and bottom = 30 - 14 - 1 = 15,
    // leaving one point of middle each way.
    EXPECT_EQ(image->stretchableImage(10, 14)->capInsets(), (EdgeInsets { 14, 10, 15, 10 }));
    // A top cap of 0 gives no vertical caps, bottom included.
    EXPECT_EQ(image->stretchableImage(10, 0)->capInsets(), (EdgeInsets { 0, 10, 0, 10 }));
    // Caps larger than the picture are cut to it.
    EXPECT_EQ(image->resizableImageWithCapInsets({ 40, 15, 40, 15 })->capInsets(), (EdgeInsets { 30, 15, 0, 6 }));
}

}

namespace {

// A JPEG whose frame header declares another size: a few bytes that claim a large picture,
// as a hostile peer sends them (libjpeg fills what the data does not hold).
std::vector<uint8_t> declaringSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height)
{
    // Walks segments from offset 2, past the start marker; each has its marker byte at at + 1 and
    // a big-endian length at at + 2 and at + 3 that counts the length bytes but not the marker, so
    // the next segment starts 2 + length on. A stream with no frame header comes back unchanged.
    for (size_t at = 2; at + 9 < jpeg.size();) {
        uint8_t marker = jpeg[at + 1];
        size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // 0xC0 and 0xC2 are the baseline and progressive frame headers; after the length and a
        // precision byte, height sits at +5 and +6 and width at +7 and +8, big-endian.
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = height >> 8, jpeg[at + 6] = height & 0xFF;
            jpeg[at + 7] = width >> 8, jpeg[at + 8] = width & 0xFF;
            break;
        }
        at += 2 + length;
    }
    return jpeg;
}

// A grey progressive JPEG of one colour with the given scans (libjpeg's own script, or one
// scan per coefficient and one more to refine it: 127 scans).
std::vector<uint8_t> progressiveJpeg(int width, int height, bool everyCoefficient)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and reports its size here; it is freed below once the
    // bytes are copied.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // Set after size and colour space and before any scan script, since jpeg_set_defaults resets
    // the script.
    jpeg_set_defaults(&info);
    std::vector<jpeg_scan_info> scans;
    if (everyCoefficient) {
        // One DC scan, then for each of the 63 AC coefficients a first scan at one bit less
        // precision and a refinement scan: 1 + 63 + 63 = 127 scans, all on component 0.
        scans.push_back({ 1, { 0 }, 0, 0, 0, 0 });
        for (int k = 1; k < 64; ++k)
            scans.push_back({ 1, { 0 }, k, k, 0, 1 });
        for (int k = 1; k < 64; ++k)
            scans.push_back({ 1, { 0 }, k, k, 1, 0 });
        // libjpeg keeps only this pointer, so scans must live until compression ends, which it
        // does as a local of this function.
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    } else {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    // One row of mid grey 128, written for every line, makes a flat picture.
    std::vector<unsigned char> row(static_cast<size_t>(width), 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before the libjpeg buffer is freed.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}

TEST_F(ImageTest, PicturesAboveTheLimitAreRefusedAndJpegsDecodeAtTheShownSize)
{
    auto small = *noisy(16, 16)->jpegData(0.8);
    // Camera pictures and screenshots pass; a few bytes that declare more than 25 megapixels
    // are refused before decoding, as a broken file is.
    struct Case {
        uint16_t width, height;
        bool decodes;
    };
    // 5000 by 5000 is exactly 25 million pixels and passes; 5001 by 5000 (25,005,000) and 3300 by
    // 10500 (34,650,000) are refused.
    for (Case c : { Case { 4032, 3024, true }, Case { 3840, 2160, true }, Case { 6000, 4000, true },
             Case { 5000, 5000, true }, Case { 5001, 5000, false }, Case { 3300, 10500, false } }) {
        auto decoded = Image::fromData(declaringSize(small, c.width, c.height), 2, 160);
        EXPECT_EQ(bool(decoded), c.decodes) << c.width << " x " << c.height;
        if (!decoded) {
            // Every refusal of this kind must carry code 3.
            EXPECT_EQ(decoded.error().code, 3);
        }
    }

    // A picture is decoded at the smallest eighth of its size that covers the shown square.
    auto photo = *noisy(640, 480)->jpegData(0.9);
    struct Shown {
        int cover;
        int width, height;
    };
    // For 640 by 480 the eighth is the smallest whose shorter side reaches the square: 100 needs
    // 2/8 (120, since 1/8 gives 60), 300 needs 5/8 (300), and 0 or anything from 480 up keeps full
    // size. The scale of 2 is kept on the image but plays no part in the choice.
    for (Shown s : { Shown { 0, 640, 480 }, Shown { 100, 160, 120 }, Shown { 60, 80, 60 }, Shown { 1, 80, 60 },
             Shown { 300, 400, 300 }, Shown { 480, 640, 480 }, Shown { 2000, 640, 480 } }) {
        auto decoded = Image::fromData(photo, 2, s.cover);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ((*decoded)->pixelWidth(), s.width) << s.cover;
        EXPECT_EQ((*decoded)->pixelHeight(), s.height) << s.cover;
        EXPECT_EQ((*decoded)->scale(), 2);
    }
    // A tiny file that declares a tall photo turned by its EXIF orientation: decoded for a
    // cell, it is a few hundred thousand pixels, not 24 million.
    std::vector<uint8_t> exif { 0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01,
        0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0 };
    // Turned by orientation 6, 3000 by 8000 becomes 8000 by 3000, and at 1/8 that is 1000 by 375,
    // whose shorter side still covers 160.
    auto tall = declaringSize(small, 3000, 8000);
    tall.insert(tall.begin() + 2, exif.begin(), exif.end());
    auto turned = Image::fromData(tall, 2, 160);
    ASSERT_TRUE(turned) << turned.error().message;
    EXPECT_EQ((*turned)->pixelWidth(), 1000);
    EXPECT_EQ((*turned)->pixelHeight(), 375);
    // A long strip is not kept at its full size to cover the square.
    auto strip = Image::fromData(declaringSize(small, 1200, 16000), 2, 1136);
    ASSERT_TRUE(strip);
    EXPECT_LE(int64_t((*strip)->pixelWidth()) * (*strip)->pixelHeight(), 4 * 1136 * 1136);
}

TEST_F(ImageTest, AProgressiveJpegWithTooManyScansForItsSizeIsRefused)
{
    // An encoder's ten scans decode at any size; 127 scans decode on a small picture but are
    // refused on a large one, where each scan walks every block.
    auto usual = Image::fromData(progressiveJpeg(3000, 3000, false), 1, 160);
    ASSERT_TRUE(usual) << usual.error().message;
    EXPECT_EQ((*usual)->pixelWidth(), 375);
    // At 256 by 256 all 127 scans decode with the default arguments.
    EXPECT_TRUE(Image::fromData(progressiveJpeg(256, 256, true)));
    auto many = Image::fromData(progressiveJpeg(3000, 3000, true), 1, 160);
    ASSERT_FALSE(many);
    // The refusal has code 5 and names scans in its message.
    EXPECT_EQ(many.error().code, 5);
    EXPECT_NE(many.error().message.find("scans"), std::string::npos);
}
