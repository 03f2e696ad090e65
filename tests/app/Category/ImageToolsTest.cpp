#include "Category/ImageTools.h"
#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "support/Fixture.h"

#include <cstdint>
#include <cstdlib>

using zun::CellAccessoryTools;
using zun::CustomTools;
using zun::ImageTools;

namespace {

class ImageToolsTest : public zun::test::Fixture {
protected:
    // An image whose left half is red and right half blue.
    static std::shared_ptr<kit::Image> halves(kit::Size size, double scale = 1)
    {
        auto image = kit::Image::create(size, scale);
        kit::GraphicsContext context(image);
        context.setFillColor(kit::Color::rgb(1, 0, 0));
        context.fillRect({ 0, 0, size.width / 2, size.height });
        context.setFillColor(kit::Color::rgb(0, 0, 1));
        context.fillRect({ size.width / 2, 0, size.width / 2, size.height });
        return image;
    }
    static int red(std::uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
    static int green(std::uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }
    static int blue(std::uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

    // Whether every pixel of the image is the colour (0xAARRGGBB).
    static bool allPixels(const kit::Image& image, std::uint32_t colour)
    {
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                if (image.pixelAt(x, y) != colour)
                    return false;
        return true;
    }
};

TEST_F(ImageToolsTest, BoxSizeFollowsTheRadiusAndScreenScale)
{
    struct Case {
        double radius, scale;
        int box;
    } cases[] = {
        { 60, 2, 227 }, // floor(120 x 1.8799712 + 0.5) = 226, made odd
        { 30, 2, 113 },
        { 50, 2, 189 },
        { 30, 1, 57 },
        { 0.1, 1, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageTools::blurBoxSize(c.radius, c.scale), c.box) << c.radius << " @" << c.scale;
}

TEST_F(ImageToolsTest, SaturationMatrixOnAKnownPixel)
{
    // A uniform picture stays uniform under the box blurs (the edges repeat their pixels),
    // so every pixel shows the integer matrix applied to (120, 100, 80) with s = 1.8:
    // R' = (120 x 417 - 100 x 146 - 80 x 15) / 256 = 133.75, G' = 97.3, B' = 61.7.
    auto image = kit::Image::withColor(kit::Color::rgb255(120, 100, 80), { 8, 8 }, 2);
    ASSERT_EQ(image->pixelAt(0, 0), 0xFF786450u);
    auto result = ImageTools::applyBlurWithRadius(image, 1, std::nullopt, 1.8);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixelAt(0, 0), 0xFF86613Eu);
    EXPECT_TRUE(allPixels(*result, 0xFF86613Eu));

    // Saturation without a blur does nothing; a factor of 1 leaves the colour.
    EXPECT_TRUE(allPixels(*ImageTools::applyBlurWithRadius(image, 0, std::nullopt, 1.8), 0xFF786450u));
    EXPECT_TRUE(allPixels(*ImageTools::applyBlurWithRadius(image, 20, std::nullopt, 1), 0xFF786450u));
}

TEST_F(ImageToolsTest, BoxBlurAveragesAcrossAnEdgeAndRepeatsTheBorders)
{
    // Black left, white right; 40 x 20 points at scale 2 is 80 x 40 pixels. A radius of
    // 2 points is a box of 9 pixels, three times: the ramp is 25 pixels wide.
    auto image = kit::Image::create({ 40, 20 }, 2);
    {
        kit::GraphicsContext context(image);
        context.setFillColor(kit::Color::black());
        context.fillRect({ 0, 0, 20, 20 });
        context.setFillColor(kit::Color::whiteColor());
        context.fillRect({ 20, 0, 20, 20 });
    }
    auto result = ImageTools::applyBlurWithRadius(image, 2, std::nullopt, 1);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->pixelWidth(), 80);
    for (int y : { 0, 20, 39 }) {
        SCOPED_TRACE(y);
        EXPECT_EQ(result->pixelAt(0, y), 0xFF000000u);
        EXPECT_EQ(result->pixelAt(79, y), 0xFFFFFFFFu);
        EXPECT_EQ(result->pixelAt(27, y), 0xFF000000u);
        EXPECT_EQ(result->pixelAt(52, y), 0xFFFFFFFFu);
        int previous = 0;
        for (int x = 0; x < 80; ++x) {
            int value = red(result->pixelAt(x, y));
            EXPECT_GE(value, previous) << x;
            previous = value;
        }
        // The ramp is symmetric about the edge between pixels 39 and 40.
        for (int d = 0; d < 13; ++d)
            EXPECT_NEAR(red(result->pixelAt(39 - d, y)) + red(result->pixelAt(40 + d, y)), 255, 2) << d;
        EXPECT_GT(red(result->pixelAt(36, y)), 0);
    }
}

TEST_F(ImageToolsTest, PresetsPickRadiusAndTint)
{
    auto grey = kit::Image::withColor(kit::Color::rgb255(100, 100, 100), { 10, 10 }, 2);
    struct Case {
        int preset;
        int channel; // grey stays grey under saturation; the tint mixes over it
    } cases[] = {
        { 0, 100 }, // no tint
        { 1, 178 }, // white at 0.5
        { 3, 60 }, // black at 0.4
        { 2, 193 }, // extra light: white at 0.6
        { 4, 193 },
        { -1, 193 },
    };
    for (const auto& c : cases) {
        auto result = ImageTools::getBlurredScreenshotFromImage(grey, c.preset);
        ASSERT_TRUE(result) << c.preset;
        EXPECT_EQ(result->scale(), 2);
        std::uint32_t pixel = result->pixelAt(5, 5);
        EXPECT_NEAR(red(pixel), c.channel, 1) << c.preset;
        EXPECT_EQ(red(pixel), blue(pixel)) << c.preset;
    }
}

TEST_F(ImageToolsTest, AMaskKeepsTheBlurWhereItIsOpaque)
{
    auto image = halves({ 40, 10 }, 2);
    auto mask = kit::Image::create({ 40, 10 }, 2);
    {
        kit::GraphicsContext context(mask);
        context.setFillColor(kit::Color::black());
        context.fillRect({ 0, 0, 20, 10 });
    }
    auto result = ImageTools::applyBlurWithRadius(image, 4, std::nullopt, 1, mask);
    auto blurred = ImageTools::applyBlurWithRadius(image, 4, std::nullopt, 1);
    ASSERT_TRUE(result);
    // Inside the mask the blur shows (blue bleeds left of the edge), outside the sharp image.
    EXPECT_EQ(result->pixelAt(38, 10), blurred->pixelAt(38, 10));
    EXPECT_GT(blue(result->pixelAt(38, 10)), 0);
    EXPECT_EQ(result->pixelAt(41, 10), image->pixelAt(41, 10));
}

TEST_F(ImageToolsTest, ImagesSmallerThanAPointAreRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ImageTools::applyBlurWithRadius(kit::Image::create({ 0.5, 10 }, 2), 10, std::nullopt, 1.8));
    EXPECT_FALSE(ImageTools::applyDarkEffect(nullptr));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("*** error: invalid size: (0.50 x 10.00). Both dimensions must be >= 1: "), std::string::npos);
    EXPECT_NE(log.find("*** error: image must be backed by a CGImage: "), std::string::npos);
}

TEST_F(ImageToolsTest, CoverScalingKeepsTheTopLeftCorner)
{
    auto image = halves({ 100, 50 });
    // Cover scaling keeps the top left: the red left half fills both targets.
    for (kit::Size target : { kit::Size { 50, 50 }, kit::Size { 200, 200 } }) {
        auto scaled = ImageTools::imageByScalingProportionallyToMinimumSize(image, target);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->size(), target);
        // The last columns may take a trace of the blue beyond the cut from the filtering.
        int w = scaled->pixelWidth();
        for (int x : { 0, w / 2, w - 3 })
            EXPECT_EQ(scaled->pixelAt(x, scaled->pixelHeight() - 1), 0xFFFF0000u) << target.width << " " << x;
    }
    // The same size is drawn as it is.
    auto same = ImageTools::imageByScalingProportionallyToMinimumSize(image, { 100, 50 });
    EXPECT_EQ(same->pixelAt(49, 0), 0xFFFF0000u);
    EXPECT_EQ(same->pixelAt(50, 0), 0xFF0000FFu);
    // Stretching keeps both halves; the image's scale carries over.
    auto stretched = ImageTools::imageByScalingToSize(halves({ 100, 50 }, 2), { 50, 50 });
    EXPECT_EQ(stretched->scale(), 2);
    EXPECT_EQ(stretched->pixelAt(10, 10), 0xFFFF0000u);
    EXPECT_EQ(stretched->pixelAt(90, 10), 0xFF0000FFu);

    EXPECT_FALSE(ImageTools::imageByScalingToSize(nullptr, { 5, 5 }));
    auto line = ImageTools::imageLineWithColor(kit::Color::rgb255(230, 230, 230));
    EXPECT_EQ(line->size(), (kit::Size { 1, 1 }));
    EXPECT_EQ(line->scale(), 1);
    EXPECT_EQ(ImageTools::imageWithColor(kit::Color::black(), { 9, 9 })->pixelWidth(), 9);
}

TEST_F(ImageToolsTest, ScalingToASizeCutsTheFractionsOfAPixelOff)
{
    // The chat scales a picked picture to fit the 320 x 568 screen and sends its whole points.
    struct Case {
        kit::Size picture;
        double scale;
        int width;
        int height;
    };
    const Case cases[] = {
        { { 750, 1334 }, 1, 319, 568 },
        { { 750, 1334 }, 2, 319, 568 },
        { { 1280, 1600 }, 1, 320, 400 },
        { { 100, 100 }, 1, 320, 320 },
        { { 2, 10000 }, 1, 1, 568 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width) + " x " + std::to_string(c.picture.height));
        auto picture = kit::Image::create({ c.picture.width / c.scale, c.picture.height / c.scale }, c.scale);
        auto size = picture->size();
        double fit = std::min(320 / size.width, 568 / size.height);
        auto scaled = ImageTools::imageByScalingToSize(picture, { size.width * fit, size.height * fit });
        ASSERT_TRUE(scaled);
        EXPECT_EQ(static_cast<int>(scaled->size().width), c.width);
        EXPECT_EQ(static_cast<int>(scaled->size().height), c.height);
        EXPECT_LE(scaled->size().width, 320);
    }
}

TEST_F(ImageToolsTest, BlurredScreenshotOfAView)
{
    auto view = kit::View::create({ 0, 0, 20, 20 });
    view->setBackgroundColor(kit::Color::rgb(1, 0, 0));
    auto shot = ImageTools::getBlurredScreenshotFromView(view, { 20, 20 }, 0);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), (kit::Size { 20, 20 }));
    EXPECT_TRUE(allPixels(*shot, 0xFFFF0000u));
    // The canvas is opaque: what the view does not cover is black, and the blur mixes it
    // in, less on the view's side.
    auto smaller = kit::View::create({ 0, 0, 10, 20 });
    smaller->setBackgroundColor(kit::Color::whiteColor());
    auto partly = ImageTools::getBlurredScreenshotFromView(smaller, { 20, 20 }, 0);
    EXPECT_EQ(partly->pixelAt(0, 20) >> 24, 0xFFu);
    EXPECT_GT(red(partly->pixelAt(0, 20)), red(partly->pixelAt(39, 20)));
}

TEST_F(ImageToolsTest, RowAccessories)
{
    auto cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, "Cell");

    CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
    auto picture = std::dynamic_pointer_cast<kit::ImageView>(cell->accessoryView());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frame(), (kit::Rect { 0, 0, 10, 15 }));

    struct Row {
        std::vector<int> tapped;
        void act(kit::Control& sender) { tapped.push_back(sender.tag()); }
    };
    auto row = std::make_shared<Row>();
    auto follow = CellAccessoryTools::setAccessoryButtonWithImageName(
        *cell, "add_game_playing", row, &Row::act, 4, "关注", kit::Color::black());
    EXPECT_EQ(cell->accessoryView(), follow);
    EXPECT_EQ(follow->frame(), (kit::Rect { 0, 0, 35, 25 }));
    EXPECT_EQ(follow->titleLabel()->font().pointSize(), 8.5);
    EXPECT_EQ(follow->titleEdgeInsets(), (kit::EdgeInsets { 0, 0, -30, 0 }));
    follow->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);

    // The colour argument paints the button; the title stays white.
    kit::Color accent = kit::Color::rgb255(154, 26, 17);
    auto reply = CellAccessoryTools::setAccessoryButtonWithTitle(*cell, "回复", row, &Row::act, 7, 12, accent);
    kit::Size text = CustomTools::getSizeWithText("回复", 12);
    EXPECT_EQ(reply->frame(), (kit::Rect { 0, 0, text.width + 10, text.height + 10 }));
    EXPECT_EQ(reply->backgroundColor(), accent);
    EXPECT_EQ(reply->titleColorForState(kit::ControlState::Normal), kit::Color::whiteColor());
    EXPECT_EQ(reply->cornerRadius(), 5);
    reply->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_EQ(row->tapped, (std::vector<int> { 4, 7 }));
    EXPECT_EQ(CellAccessoryTools::setAccessoryButtonWithTitle(*cell, "", 0, 12, accent)->frame(),
        (kit::Rect { 0, 0, 10, 10 }));

    CellAccessoryTools::setAccessoryViewWithText(*cell, "2公里以内", 12);
    auto label = std::dynamic_pointer_cast<kit::Label>(cell->accessoryView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame().size, CustomTools::getSizeWithText("2公里以内", 12));
    EXPECT_EQ(label->textColor(), accent);
    CellAccessoryTools::setAccessoryViewWithText(*cell, "", 12);
    EXPECT_EQ(cell->accessoryView()->frame(), kit::Rect {});
}

}
