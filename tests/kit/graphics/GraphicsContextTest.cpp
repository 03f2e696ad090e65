/*
 * Exercises GraphicsContext by drawing into Image buffers and reading pixels back with pixelAt,
 * whose 32-bit value holds alpha in the top byte, then red, green and blue. The fixture's helpers
 * turn those values into alpha or into counts of inked pixels inside and outside a pixel
 * rectangle. Each test builds its own image, wraps it in a context, sets clip, transform, alpha or
 * colour, draws, and checks chosen pixels. Image sizes are in points, so a scale of 2 doubles the
 * pixel grid that the checked coordinates index.
 */
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "support/Fixture.h"

#include <cmath>
#include <limits>

using namespace kit;

namespace {

class GraphicsContextTest : public zun::test::Fixture {
protected:
    // Shifting right by 24 leaves only the alpha byte, 0 to 255; zero means nothing was drawn
    // there.
    static int alphaAt(const Image& image, int x, int y) { return static_cast<int>(image.pixelAt(x, y) >> 24); }
    // Pixels with any ink inside and outside a rectangle of pixels.
    static std::pair<int, int> inkInsideAndOutside(const Image& image, const Rect& pixels)
    {
        int inside = 0, outside = 0;
        for (int y = 0; y < image.pixelHeight(); ++y) {
            for (int x = 0; x < image.pixelWidth(); ++x) {
                // Any nonzero alpha, even from antialiasing, counts as ink, and each inked pixel
                // is placed by its centre (x + 0.5, y + 0.5), so it is inside only if its middle
                // is.
                if (alphaAt(image, x, y) == 0)
                    continue;
                (pixels.contains({ x + 0.5, y + 0.5 }) ? inside : outside)++;
            }
        }
        return { inside, outside };
    }
};

TEST_F(GraphicsContextTest, RoundedClipLeavesCornersTransparent)
{
    // 40 by 40 points at scale 2 gives 80 by 80 pixels, so the 10-point corner radius spans 20
    // pixels.
    auto image = Image::create({ 40, 40 }, 2);
    GraphicsContext context(image);
    context.clipToRoundedRect({ 0, 0, 40, 40 }, 10);
    context.setFillColor(Color::rgb(1, 0, 0));
    context.fillRect({ 0, 0, 40, 40 });
    // Pixel (3, 3) sits at 1.75 points, about 11.7 points from the corner arc's centre at (10,
    // 10), so it lies beyond the radius and stays transparent.
    for (auto [x, y] : { std::pair { 0, 0 }, { 79, 0 }, { 0, 79 }, { 79, 79 }, { 3, 3 } })
        EXPECT_EQ(alphaAt(*image, x, y), 0) << x << "," << y;
    // Pixel (10, 10) sits at 5.25 points, about 6.7 points from that centre, so it is inside the
    // rounding and gets opaque red.
    for (auto [x, y] : { std::pair { 40, 0 }, { 0, 40 }, { 40, 40 }, { 79, 40 }, { 10, 10 } })
        EXPECT_EQ(image->pixelAt(x, y), 0xFFFF0000u) << x << "," << y;
}

TEST_F(GraphicsContextTest, StateTransformsAndAlpha)
{
    auto image = Image::create({ 20, 20 }, 1);
    GraphicsContext context(image);
    context.saveGState();
    context.translate(10, 10);
    context.setAlpha(0.5);
    context.setFillColor(Color::rgb(0, 0, 1));
    context.fillRect({ 0, 0, 5, 5 });
    // Checked before restoring: translate turned the identity into exactly this translation.
    EXPECT_EQ(context.ctm(), AffineTransform::translation(10, 10));
    context.restoreGState();
    context.restoreGState(); // unbalanced: ignored
    EXPECT_TRUE(context.ctm().isIdentity());
    EXPECT_EQ(context.alpha(), 1);
    context.setFillColor(Color::rgb(0, 1, 0));
    // With identity transform and full alpha this green fill covers 0 to 5, while the earlier blue
    // one covers 10 to 15, so they never overlap.
    context.fillRect({ 0, 0, 5, 5 });
    EXPECT_EQ(image->pixelAt(2, 2), 0xFF00FF00u);
    // Half alpha on opaque blue gives about 128 in the alpha byte; the tolerance of 1 allows for
    // rounding 0.5 times 255.
    EXPECT_NEAR(alphaAt(*image, 12, 12), 128, 1);
    EXPECT_EQ(alphaAt(*image, 9, 9), 0);
    // clearRect leaves fully transparent zero rather than painting a colour over the pixels.
    context.clearRect({ 0, 0, 3, 3 });
    EXPECT_EQ(image->pixelAt(1, 1), 0u);
}

TEST_F(GraphicsContextTest, DegenerateTransformsSkipDrawingUntilRestored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto image = Image::create({ 10, 10 });
    GraphicsContext context(image);
    auto red = Image::withColor(Color::rgb(1, 0, 0), { 2, 2 });
    context.setFillColor(Color::rgb(1, 0, 0));
    // Each transform makes the matrix unusable: a zero scale collapses everything, and NaN or
    // infinity make coordinates not finite.
    for (auto degenerate : { AffineTransform::scale(0, 0), AffineTransform::scale(nan, 1),
             AffineTransform::translation(std::numeric_limits<double>::infinity(), 0) }) {
        context.saveGState();
        context.concat(degenerate);
        // While such a matrix is in force canDraw is false, and fill, image and text below must
        // all draw nothing.
        EXPECT_FALSE(context.canDraw());
        context.fillRect({ 0, 0, 10, 10 });
        context.drawImage(*red, { 0, 0, 10, 10 });
        context.drawText("字", { 0, 0, 10, 10 }, Font::systemFont(10), Color::black());
        context.restoreGState();
        // Pixel (5, 5) stays zero after each of the three transforms, and restoring brings the
        // identity back for the next one.
        EXPECT_EQ(image->pixelAt(5, 5), 0u);
    }
    // Not-finite geometry draws nothing and leaves the context usable.
    context.drawImage(*red, { nan, 0, 10, 10 });
    context.beginPath();
    context.addArc({ 5, 5 }, nan, 0, 1);
    context.drawText("字", { 0, 0, nan, 10 }, Font::systemFont(nan), Color::black());
    // canDraw is still true after the not-finite calls, and the fill below shows the context still
    // draws.
    EXPECT_TRUE(context.canDraw());
    context.fillRect({ 0, 0, 10, 10 });
    EXPECT_EQ(image->pixelAt(5, 5), 0xFFFF0000u);
    // A size that is not finite, or far too large, gives null instead of an image.
    EXPECT_EQ(Image::create({ nan, 10 }), nullptr);
    EXPECT_EQ(Image::create({ 1e12, 10 }), nullptr);
}

TEST_F(GraphicsContextTest, PathsLinesAndArcs)
{
    auto image = Image::create({ 40, 40 });
    GraphicsContext context(image);
    context.setFillColor(Color::rgb(1, 0, 0));
    // Clockwise on screen from 0 to pi sweeps through the bottom (y grows downwards).
    context.beginPath();
    context.moveTo({ 10, 10 });
    // Centre (10, 10), radius 8, angle 0 to pi clockwise; with moveTo at the centre and closePath
    // this fills the half disc below the centre.
    context.addArc({ 10, 10 }, 8, 0, M_PI, true);
    context.closePath();
    context.fillPath();
    // (10, 14) lies 4 below the centre, in the filled half; (10, 6) lies 4 above it.
    EXPECT_EQ(image->pixelAt(10, 14), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(10, 6), 0u);
    context.beginPath();
    context.moveTo({ 30, 10 });
    // The same arc counter-clockwise sweeps through the top, so the filled half flips.
    context.addArc({ 30, 10 }, 8, 0, M_PI, false);
    context.closePath();
    context.fillPath();
    EXPECT_EQ(image->pixelAt(30, 6), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(30, 14), 0u);
    // A two-point line along whole pixels; lines are one point wide by default.
    context.setStrokeColor(Color::rgb(0, 0, 1));
    context.beginPath();
    context.moveTo({ 0, 30 });
    context.lineTo({ 40, 30 });
    // Set after the path is built but before strokePath, so the stroke uses the width in force
    // when it is drawn.
    context.setLineWidth(2);
    context.strokePath();
    // A 2-wide line centred on y = 30 covers 29 to 31, filling pixel rows 29 and 30 and leaving 28
    // and 31 empty.
    EXPECT_EQ(image->pixelAt(20, 29), 0xFF0000FFu);
    EXPECT_EQ(image->pixelAt(20, 30), 0xFF0000FFu);
    EXPECT_EQ(image->pixelAt(20, 28), 0u);
    EXPECT_EQ(image->pixelAt(20, 31), 0u);
}

TEST_F(GraphicsContextTest, PatternColourTilesFromTheOrigin)
{
    // A 2 by 1 pixel tile: the 1-point red image fills only its left pixel, leaving the right one
    // transparent.
    auto tile = Image::createPixels(2, 1);
    auto red = Image::withColor(Color::rgb(1, 0, 0), { 1, 1 });
    GraphicsContext painter(tile);
    painter.drawImage(*red, { 0, 0, 1, 1 });
    auto image = Image::create({ 6, 2 });
    GraphicsContext context(image);
    context.setFillColor(Color::patternImage(tile));
    context.fillRect({ 0, 0, 6, 2 });
    // Even columns red and odd ones empty shows the tile repeats from x = 0 with no offset.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(image->pixelAt(x, 1), x % 2 == 0 ? 0xFFFF0000u : 0u) << x;
}

TEST_F(GraphicsContextTest, AspectFitAndFillRects)
{
    struct Case {
        Size content;
        Rect bounds, fit, fill;
    };
    for (const Case& c : {
             // First case: 100 by 50 into 50 by 50 fits at factor 0.5 as 50 by 25 at y = 12.5, and
             // fills at factor 1 as 100 by 50 at x = -25. Second: 10 by 20 into 40 by 40 at (10,
             // 10) fits at factor 2 as 20 by 40 at x = 20, and fills at factor 4 as 40 by 80 at y
             // = -10.
             Case { { 100, 50 }, { 0, 0, 50, 50 }, { 0, 12.5, 50, 25 }, { -25, 0, 100, 50 } },
             Case { { 10, 20 }, { 10, 10, 40, 40 }, { 20, 10, 20, 40 }, { 10, -10, 40, 80 } },
             Case { { 30, 30 }, { 0, 0, 60, 60 }, { 0, 0, 60, 60 }, { 0, 0, 60, 60 } },
         }) {
        EXPECT_EQ(GraphicsContext::aspectFitRect(c.content, c.bounds), c.fit);
        EXPECT_EQ(GraphicsContext::aspectFillRect(c.content, c.bounds), c.fill);
    }
}

TEST_F(GraphicsContextTest, AspectFillStaysInsideItsRect)
{
    // Aspect fill makes 40 by 10 into 40 by 10 centred on the 10 by 10 rect, reaching 15 beyond
    // each side, which must not be painted.
    auto wide = Image::withColor(Color::rgb(0, 1, 0), { 40, 10 });
    auto image = Image::create({ 30, 30 });
    GraphicsContext context(image);
    context.drawImageAspectFill(*wide, { 10, 10, 10, 10 });
    auto [inside, outside] = inkInsideAndOutside(*image, { 10, 10, 10, 10 });
    // 100 is every pixel of the 10 by 10 rect, so the rect is fully covered and nothing spills.
    EXPECT_EQ(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(GraphicsContextTest, TextIsDrawnInsideItsRectOnly)
{
    struct Case {
        const char* text;
        Rect rect;
        TextAlignment alignment;
        LineBreakMode mode;
        int lines;
        double scale;
    };
    const char* longText = "这是一段很长的文字，会超出矩形的范围 and some more words 😀";
    for (const Case& c : {
             // The long text cannot fit 60 by 30, so wrapping, truncation and clipping must each
             // stop at the rect, at scale 1 and at scale 2.
             Case { "你好 world", { 20, 10, 120, 30 }, TextAlignment::Left, LineBreakMode::WordWrap, 0, 1 },
             Case { longText, { 10, 10, 60, 30 }, TextAlignment::Left, LineBreakMode::WordWrap, 0, 2 },
             Case { longText, { 10, 10, 60, 30 }, TextAlignment::Center, LineBreakMode::TruncateTail, 1, 1 },
             Case { longText, { 10, 10, 60, 30 }, TextAlignment::Left, LineBreakMode::Clip, 1, 2 },
             Case { longText, { 10, 10, 60, 30 }, TextAlignment::Left, LineBreakMode::CharWrap, 2, 1 },
         }) {
        auto image = Image::create({ 160, 60 }, c.scale);
        GraphicsContext context(image);
        context.drawText(c.text, c.rect, Font::systemFont(14), Color::black(), c.alignment, c.mode, c.lines);
        // The rect is in points, so it is scaled to pixels before comparing with pixel positions.
        Rect pixels(c.rect.x() * c.scale, c.rect.y() * c.scale, c.rect.width() * c.scale, c.rect.height() * c.scale);
        auto [inside, outside] = inkInsideAndOutside(*image, pixels);
        // Requiring more than 40 inked pixels inside keeps an empty image from passing the outside
        // check.
        EXPECT_GT(inside, 40) << c.text << " mode " << int(c.mode);
        EXPECT_EQ(outside, 0) << c.text << " mode " << int(c.mode);
    }
}

TEST_F(GraphicsContextTest, AlignmentPlacesTextWithinTheRect)
{
    auto inkSpan = [](TextAlignment alignment) {
        auto image = Image::create({ 200, 30 });
        GraphicsContext context(image);
        context.drawText("对齐", { 0, 0, 200, 30 }, Font::systemFont(16), Color::black(), alignment);
        int minX = 1000, maxX = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                if (image->pixelAt(x, y) >> 24) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        return std::pair { minX, maxX };
    };
    auto left = inkSpan(TextAlignment::Left);
    auto center = inkSpan(TextAlignment::Center);
    auto right = inkSpan(TextAlignment::Right);
    EXPECT_LT(left.first, 4);
    // Centred ink should have its midpoint within 3 pixels of 100, the middle of the 200-wide
    // rect.
    EXPECT_NEAR((center.first + center.second) / 2.0, 100, 3);
    EXPECT_GT(right.second, 195);

    // Lines of a text without a width align within the widest line.
    TextLayout lines(
        std::string_view("一二三四\n五"), Font::systemFont(20), 0, LineBreakMode::WordWrap, 0, TextAlignment::Right);
    // With width 0 the layout sizes itself from the text, and the image is made exactly that size.
    auto image = Image::create(lines.size());
    GraphicsContext context(image);
    lines.draw(context, { 0, 0, lines.size().width, lines.size().height });
    int secondLineMinX = 1000;
    // Rows from just below half height hold only the second line.
    for (int y = image->pixelHeight() / 2 + 2; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x)
            if (image->pixelAt(x, y) >> 24)
                secondLineMinX = std::min(secondLineMinX, x);
    // Right alignment within the widest line pushes the lone second-line character past 55 pixels.
    EXPECT_GT(secondLineMinX, 55);
}

TEST_F(GraphicsContextTest, ImageContextsNestAndKeepTheirScale)
{
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    EXPECT_EQ(imageFromCurrentImageContext(), nullptr);
    // Scale 0 takes the device scale, as the check on the final image confirms.
    beginImageContext({ 10, 5 }, false, 0);
    GraphicsContext* outer = GraphicsContext::current();
    ASSERT_NE(outer, nullptr);
    outer->setFillColor(Color::rgb(1, 0, 0));
    outer->fillRect({ 0, 0, 10, 5 });
    beginImageContext({ 4, 4 }, true, 1);
    auto inner = imageFromCurrentImageContext();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->pixelAt(0, 0), 0xFF000000u); // opaque starts black
    endImageContext();
    // Ending the inner context makes the outer one current again.
    EXPECT_EQ(GraphicsContext::current(), outer);
    auto image = imageFromCurrentImageContext();
    endImageContext();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), deviceScale());
    EXPECT_EQ(image->size(), (Size { 10, 5 }));
    // Pixel (19, 9) exists only if the device scale is at least 2, and it keeps the red filled
    // before nesting.
    EXPECT_EQ(image->pixelAt(19, 9), 0xFFFF0000u);
    endImageContext(); // unbalanced: ignored
}

}
