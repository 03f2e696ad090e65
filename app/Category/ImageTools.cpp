/*
 * Makes scaled, one-colour and blurred images. The blur path runs through applyBlurWithRadius: the
 * image is redrawn at the main screen's scale and copied into a Canvas of packed pixels. boxBlur
 * then runs three times with the side from blurBoxSize, and saturate may follow. The result
 * becomes an image again and is drawn over a redrawn copy, directly or through drawMasked, with
 * the tint filled last. The four presets and getBlurredScreenshotFromView reach that path with
 * fixed radii, tints and factor; the pixel helpers each read one Canvas and write another.
 */
#include "Category/ImageTools.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace zun {

namespace {

// The single-precision machine epsilon: below it a radius or a saturation change counts
// as none.
constexpr double kEpsilon = 1.1920929e-7;

// Text for the log: the image's point size and scale, or "(null)"; snprintf cuts anything past the
// 96-byte buffer.
std::string describe(const kit::Image* image)
{
    if (!image)
        return "(null)";
    char text[96];
    std::snprintf(
        text, sizeof text, "<image %.2f x %.2f @%gx>", image->size().width, image->size().height, image->scale());
    return text;
}

// Pixels of one canvas as rows of 32-bit words (premultiplied ARGB), worked on in place.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    static Canvas of(const kit::Image& image)
    {
        // Rows are copied one by one because bytesPerRow may be wider than width * 4; the padding
        // is dropped, so pixels are packed with no gaps.
        Canvas canvas { image.pixelWidth(), image.pixelHeight(), {} };
        canvas.pixels.resize(static_cast<std::size_t>(canvas.width) * canvas.height);
        for (int y = 0; y < canvas.height; ++y)
            std::memcpy(&canvas.pixels[static_cast<std::size_t>(y) * canvas.width],
                image.pixels() + static_cast<std::size_t>(y) * image.bytesPerRow(),
                static_cast<std::size_t>(canvas.width) * 4);
        return canvas;
    }

    [[nodiscard]] std::shared_ptr<kit::Image> toImage(double scale) const
    {
        auto image = kit::Image::createPixels(width, height, scale);
        // A failed allocation gives no image, which the caller sees as no effect.
        if (!image)
            return nullptr;
        std::uint8_t* target = image->mutablePixels();
        for (int y = 0; y < height; ++y)
            std::memcpy(target + static_cast<std::size_t>(y) * image->bytesPerRow(),
                &pixels[static_cast<std::size_t>(y) * width], static_cast<std::size_t>(width) * 4);
        return image;
    }
};

// One box blur of side d (odd): every output pixel is the mean of the d x d box centred on
// it, pixels beyond the edges taking the value of the nearest edge pixel. The box is summed
// as a row pass and a column pass over whole sums, and divided once, rounding to nearest.
void boxBlur(const Canvas& input, Canvas& output, int d)
{
    // r is the half-width of the box: with d = 3, r = 1, so the box spans x - 1 to x + 1.
    const int w = input.width, h = input.height, r = d / 2;
    const std::size_t rowLength = static_cast<std::size_t>(w) * 4;
    // Per-row horizontal sums for each of the four channels, kept whole so the column pass adds
    // exact numbers and rounds only once.
    std::vector<std::uint32_t> rowSums(static_cast<std::size_t>(h) * rowLength);
    auto channel = [](std::uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xFFu; };

    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = &input.pixels[static_cast<std::size_t>(y) * w];
        std::uint32_t* sums = &rowSums[static_cast<std::size_t>(y) * rowLength];
        std::uint32_t sum[4] = {};
        // The first window for x = 0 clamps indexes left of the edge to pixel 0. With r = 1 it
        // reads pixels 0, 0, 1.
        for (int k = -r; k <= r; ++k) {
            std::uint32_t pixel = row[std::clamp(k, 0, w - 1)];
            for (int c = 0; c < 4; ++c)
                sum[c] += channel(pixel, c);
        }
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c)
                sums[static_cast<std::size_t>(x) * 4 + c] = sum[c];
            // Slides the window one step right: pixel x + r + 1 enters and x - r leaves. With r =
            // 1 after x = 0, pixel 2 enters and pixel 0 leaves, giving 0, 1, 2 for x = 1. A
            // channel's difference may wrap in unsigned arithmetic, but the running sum still
            // comes out exact.
            std::uint32_t entering = row[std::min(x + r + 1, w - 1)];
            std::uint32_t leaving = row[std::max(x - r, 0)];
            for (int c = 0; c < 4; ++c)
                sum[c] += channel(entering, c) - channel(leaving, c);
        }
    }

    // Each sum covers d * d pixels, at most 255 * d * d per channel. Adding area / 2 before
    // dividing rounds to nearest: with d = 3, a sum of 100 gives (100 + 4) / 9 = 11.
    const std::uint32_t area = static_cast<std::uint32_t>(d) * static_cast<std::uint32_t>(d);
    std::vector<std::uint32_t> columns(rowLength, 0);
    // Rows outside the image repeat the first or last row, matching the horizontal edge rule.
    auto rowAt = [&](int y) { return &rowSums[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * rowLength]; };
    for (int k = -r; k <= r; ++k) {
        const std::uint32_t* sums = rowAt(k);
        for (std::size_t i = 0; i < rowLength; ++i)
            columns[i] += sums[i];
    }
    for (int y = 0; y < h; ++y) {
        std::uint32_t* out = &output.pixels[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            std::uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c)
                pixel |= ((columns[static_cast<std::size_t>(x) * 4 + c] + area / 2) / area) << (8 * c);
            out[x] = pixel;
        }
        // Same slide as the row pass, one row down, done after row y is written so that columns
        // then holds the box for y + 1.
        const std::uint32_t* entering = rowAt(y + r + 1);
        const std::uint32_t* leaving = rowAt(y - r);
        for (std::size_t i = 0; i < rowLength; ++i)
            columns[i] += entering[i] - leaving[i];
    }
}

// Moves each pixel's colour away from (s > 1) or towards (s < 1) its luminance with the
// whole-number matrix of 256ths; alpha stays.
void saturate(const Canvas& input, Canvas& output, double s)
{
    // The factor 1.8 gives a first row of 417, -146 and -15. That row sums to 256, so a grey pixel
    // keeps its value.
    auto fixed = [](double c) { return static_cast<std::int32_t>(std::lround(c * 256)); };
    const std::int32_t m[3][3] = {
        { fixed(0.2126 + 0.7873 * s), fixed(0.7152 - 0.7152 * s), fixed(0.0722 - 0.0722 * s) },
        { fixed(0.2126 - 0.2126 * s), fixed(0.7152 + 0.2848 * s), fixed(0.0722 - 0.0722 * s) },
        { fixed(0.2126 - 0.2126 * s), fixed(0.7152 - 0.7152 * s), fixed(0.0722 + 0.9278 * s) },
    };
    for (std::size_t i = 0; i < input.pixels.size(); ++i) {
        std::uint32_t pixel = input.pixels[i];
        std::int32_t a = static_cast<std::int32_t>(pixel >> 24);
        std::int32_t rgb[3] = { static_cast<std::int32_t>((pixel >> 16) & 0xFF),
            static_cast<std::int32_t>((pixel >> 8) & 0xFF), static_cast<std::int32_t>(pixel & 0xFF) };
        std::uint32_t result = static_cast<std::uint32_t>(a) << 24;
        for (int row = 0; row < 3; ++row) {
            std::int32_t sum = m[row][0] * rgb[0] + m[row][1] * rgb[1] + m[row][2] * rgb[2];
            // Rounded to nearest, and kept within the alpha so the colour stays premultiplied.
            std::int32_t value = std::clamp((sum + 128) >> 8, 0, a);
            result |= static_cast<std::uint32_t>(value) << (16 - 8 * row);
        }
        output.pixels[i] = result;
    }
}

// Draws the effect over the base within the mask's alpha, scaled to the canvas.
void drawMasked(kit::Image& result, const kit::Image& effect, const kit::Image& mask)
{
    // The mask is redrawn at the result's pixel size so that its alpha lines up pixel for pixel
    // with the base.
    auto stretchedMask = kit::Image::createPixels(result.pixelWidth(), result.pixelHeight(), result.scale());
    {
        kit::GraphicsContext context(stretchedMask);
        context.drawImage(mask, { { 0, 0 }, result.size() });
    }
    Canvas base = Canvas::of(result);
    Canvas top = Canvas::of(effect);
    Canvas cover = Canvas::of(*stretchedMask);
    // Source-over with the effect's premultiplied channels scaled by the mask's alpha, bounded by
    // the shorter of the two pixel runs.
    for (std::size_t i = 0; i < base.pixels.size() && i < top.pixels.size(); ++i) {
        std::uint32_t coverage = cover.pixels[i] >> 24;
        std::uint32_t over = top.pixels[i];
        std::uint32_t under = base.pixels[i];
        // With coverage 128 over an opaque effect, topAlpha is (255 * 128 + 127) / 255 = 128. An
        // effect channel of 200 gives 100, and a base channel of 100 keeps (100 * 127 + 127) / 255
        // = 50, so the result is 150.
        std::uint32_t topAlpha = ((over >> 24) * coverage + 127) / 255;
        std::uint32_t mixed = 0;
        for (int c = 0; c < 4; ++c) {
            std::uint32_t o = (((over >> (8 * c)) & 0xFF) * coverage + 127) / 255;
            std::uint32_t u = (under >> (8 * c)) & 0xFF;
            mixed |= std::min<std::uint32_t>(255, o + (u * (255 - topAlpha) + 127) / 255) << (8 * c);
        }
        base.pixels[i] = mixed;
    }
    // The mixed pixels are written back row by row at the result's own stride.
    std::uint8_t* target = result.mutablePixels();
    for (int y = 0; y < base.height; ++y)
        std::memcpy(target + static_cast<std::size_t>(y) * result.bytesPerRow(),
            &base.pixels[static_cast<std::size_t>(y) * base.width], static_cast<std::size_t>(base.width) * 4);
}

}

std::shared_ptr<kit::Image> ImageTools::imageByScalingProportionallyToMinimumSize(
    const std::shared_ptr<const kit::Image>& image, kit::Size targetSize)
{
    kit::Size size = image ? image->size() : kit::Size {};
    if (!image || size.width <= 0 || size.height <= 0) {
        kit::log("could not scale image");
        return nullptr;
    }
    // Equal sizes skip the scaling and draw the image at the target size as it is.
    kit::Size drawn = targetSize;
    if (size.width != targetSize.width || size.height != targetSize.height) {
        // The larger factor makes both sides reach the target. A 100 x 50 image for 60 x 60 gives
        // factors 0.6 and 1.2, so it is drawn at 120 x 60.
        double factor = std::max(targetSize.width / size.width, targetSize.height / size.height);
        drawn = { size.width * factor, size.height * factor };
    }
    // The canvas keeps the image's scale, not the screen's.
    auto canvas = kit::Image::create(targetSize, image->scale());
    if (!canvas) {
        kit::log("could not scale image");
        return nullptr;
    }
    kit::GraphicsContext context(canvas);
    // The top-left corner stays; what passes the right or bottom edge is cut.
    context.drawImage(*image, { { 0, 0 }, drawn });
    return canvas;
}

std::shared_ptr<kit::Image> ImageTools::imageByScalingToSize(
    const std::shared_ptr<const kit::Image>& image, kit::Size targetSize)
{
    // The chat sends a picture's size with the fractions cut off, so the canvas cuts them
    // too: a picture scaled to 319.34 points is 319 wide, not a pixel wider than asked. A
    // size a hair below a whole pixel (a rounding of the scaling) counts as that pixel, and
    // anything above nothing keeps at least one.
    auto wholePixels = [](double points, double scale) {
        double pixels = points * scale;
        // Sizes at or below zero, from 1e7 pixels up, or NaN (which fails both comparisons) give
        // 0. The upper bound keeps the cast within int. 99.9999999 pixels floors to 100.
        return pixels > 0 && pixels < 1e7 ? static_cast<int>(std::max(1.0, std::floor(pixels + 1e-6))) : 0;
    };
    // With no image the scale is never used, since no canvas is made.
    double scale = image ? image->scale() : 1;
    auto canvas = image
        ? kit::Image::createPixels(wholePixels(targetSize.width, scale), wholePixels(targetSize.height, scale), scale)
        : nullptr;
    if (!canvas) {
        kit::log("could not scale image");
        return nullptr;
    }
    kit::GraphicsContext context(canvas);
    // The image is drawn to the canvas's whole-pixel size, not to targetSize, so nothing is left
    // blank at the edge.
    context.drawImage(*image, { { 0, 0 }, canvas->size() });
    return canvas;
}

std::shared_ptr<kit::Image> ImageTools::imageLineWithColor(const kit::Color& color)
{
    return kit::Image::withColor(color, { 1, 1 }, 1);
}

std::shared_ptr<kit::Image> ImageTools::imageWithColor(const kit::Color& color, kit::Size size)
{
    return kit::Image::withColor(color, size, 1);
}

std::shared_ptr<kit::Image> ImageTools::getBlurredScreenshotFromView(
    const std::shared_ptr<kit::View>& view, kit::Size size, int blurffect)
{
    if (!view)
        return nullptr;
    // Layout runs first so that frame and bounds are current when they are read.
    view->layoutIfNeeded();
    kit::beginImageContext(size, true, kit::Screen::mainScreen().scale());
    if (auto* context = kit::GraphicsContext::current()) {
        // The view's whole tree, drawn into its frame.
        kit::Rect frame = view->frame();
        kit::Rect bounds = view->bounds();
        // Saving and restoring keeps the transform from outliving this drawing.
        context->saveGState();
        // Maps the bounds' coordinates into the frame: a frame at (0, 64) with equal-sized bounds
        // at the origin shifts drawing down by 64 with scale 1. Empty bounds skip the scale and
        // avoid division by zero.
        context->translate(frame.x(), frame.y());
        if (bounds.width() > 0 && bounds.height() > 0)
            context->scale(frame.width() / bounds.width(), frame.height() / bounds.height());
        context->translate(-bounds.x(), -bounds.y());
        view->renderInContext(*context);
        context->restoreGState();
    }
    // The picture is taken before the context ends, as ending it discards the drawing.
    auto screenshot = kit::imageFromCurrentImageContext();
    kit::endImageContext();
    return getBlurredScreenshotFromImage(screenshot, blurffect);
}

std::shared_ptr<kit::Image> ImageTools::getBlurredScreenshotFromImage(
    const std::shared_ptr<const kit::Image>& image, int blurffect)
{
    // Values 2, negative numbers and any above 3 all take the default, the extra light preset.
    switch (blurffect) {
    case 0:
        return applyEffect(image);
    case 1:
        return applyLightEffect(image);
    case 3:
        return applyDarkEffect(image);
    default:
        return applyExtraLightEffect(image);
    }
}

std::shared_ptr<kit::Image> ImageTools::applyEffect(const std::shared_ptr<const kit::Image>& image)
{
    return applyBlurWithRadius(image, 30, std::nullopt, 1.8);
}

std::shared_ptr<kit::Image> ImageTools::applyLightEffect(const std::shared_ptr<const kit::Image>& image)
{
    return applyBlurWithRadius(image, 30, kit::Color::white(1, 0.5), 1.8);
}

std::shared_ptr<kit::Image> ImageTools::applyExtraLightEffect(const std::shared_ptr<const kit::Image>& image)
{
    return applyBlurWithRadius(image, 50, kit::Color::white(1, 0.6), 1.8);
}

std::shared_ptr<kit::Image> ImageTools::applyDarkEffect(const std::shared_ptr<const kit::Image>& image)
{
    return applyBlurWithRadius(image, 60, kit::Color::white(0, 0.4), 1.8);
}

int ImageTools::blurBoxSize(double radius, double screenScale)
{
    double sigma = radius * screenScale;
    // Box side from the radius in pixels. With radius 30 at scale 2, sigma is 60 and 60 * 3 *
    // 2.5066 / 4 + 0.5 floors to 113. Radius 50 at scale 2 floors to 188.
    auto d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
    // An even side has no centre pixel, so it grows by one: 188 becomes 189.
    return d % 2 == 0 ? d + 1 : d;
}

std::shared_ptr<kit::Image> ImageTools::applyBlurWithRadius(const std::shared_ptr<const kit::Image>& image,
    double radius, const std::optional<kit::Color>& tintColor, double saturationDeltaFactor,
    const std::shared_ptr<const kit::Image>& maskImage)
{
    // The size is checked before the null check, so a null image falls through to the message
    // below.
    if (image && (image->size().width < 1 || image->size().height < 1)) {
        char text[128];
        std::snprintf(text, sizeof text,
            "*** error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: ", image->size().width,
            image->size().height);
        kit::log(text, describe(image.get()));
        return nullptr;
    }
    if (!image) {
        kit::log("*** error: image must be backed by a CGImage: ", describe(nullptr));
        return nullptr;
    }

    // The work happens at the main screen's scale, whatever the image's own scale is, so the box
    // side matches screen pixels.
    const double scale = kit::Screen::mainScreen().scale();
    const kit::Size size = image->size();
    const bool blurs = radius > kEpsilon;
    const bool saturates = std::fabs(saturationDeltaFactor - 1) > kEpsilon;

    std::shared_ptr<kit::Image> effect;
    if (blurs || saturates) {
        // Redrawing fixes the pixel grid at size times the screen scale before the pixels are
        // read.
        auto drawn = kit::Image::create(size, scale);
        if (!drawn)
            return nullptr;
        {
            kit::GraphicsContext context(drawn);
            context.drawImage(*image, { { 0, 0 }, size });
        }
        Canvas input = Canvas::of(*drawn);
        Canvas output { input.width, input.height, std::vector<std::uint32_t>(input.pixels.size()) };
        // last points at whichever buffer holds the newest pass. The three blurs alternate between
        // the two buffers, so no pass writes the canvas it reads.
        Canvas* last = &input;
        if (blurs) {
            int d = blurBoxSize(radius, scale);
            boxBlur(input, output, d);
            boxBlur(output, input, d);
            boxBlur(input, output, d);
            last = &output;
            // The saturation change only follows a blur.
            if (saturates) {
                saturate(output, input, saturationDeltaFactor);
                last = &input;
            }
        }
        // At a radius at or below kEpsilon no effect is made, and the result is the image redrawn
        // at screen scale plus any tint.
        if (blurs)
            effect = last->toImage(scale);
    }

    // The result starts as the plain image; without a mask the effect covers it whole.
    auto result = kit::Image::create(size, scale);
    if (!result)
        return nullptr;
    {
        kit::GraphicsContext context(result);
        context.drawImage(*image, { { 0, 0 }, size });
        if (effect && !maskImage)
            context.drawImage(*effect, { { 0, 0 }, size });
    }
    // The context's scope has closed by now, before drawMasked reads and rewrites the result's
    // pixels.
    if (effect && maskImage)
        drawMasked(*result, *effect, *maskImage);
    // The tint is filled over the whole result, masked or not; a clear tint is skipped.
    if (tintColor && !tintColor->isClear()) {
        kit::GraphicsContext context(result);
        context.setFillColor(*tintColor);
        context.fillRect({ { 0, 0 }, size });
    }
    return result;
}

}
