#pragma once
// Operations on images that the whole app uses: cover and stretch scaling, one-colour
// images, and the blur effect (three box blurs, a saturation matrix, a tint and a mask)
// with its four presets, on an image or on a picture of a view.

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"

#include <memory>
#include <optional>

namespace kit {
class Image;
class View;
}

namespace zun {

class ImageTools {
public:
    // The image scaled to cover the size and cut to it, keeping its top-left corner.
    [[nodiscard]] static std::shared_ptr<kit::Image> imageByScalingProportionallyToMinimumSize(
        const std::shared_ptr<const kit::Image>& image, kit::Size targetSize);
    // The image stretched to the size, on a canvas of whole pixels: a fraction of a pixel
    // is cut off, never added.
    [[nodiscard]] static std::shared_ptr<kit::Image> imageByScalingToSize(
        const std::shared_ptr<const kit::Image>& image, kit::Size targetSize);
    // A 1 x 1 image of the colour, at scale 1.
    [[nodiscard]] static std::shared_ptr<kit::Image> imageLineWithColor(const kit::Color& color);
    // An image of the size filled with the colour, at scale 1.
    [[nodiscard]] static std::shared_ptr<kit::Image> imageWithColor(const kit::Color& color, kit::Size size);

    // Blur presets: 0 plain, 1 light, 3 dark, any other number extra light.
    [[nodiscard]] static std::shared_ptr<kit::Image> getBlurredScreenshotFromView(
        const std::shared_ptr<kit::View>& view, kit::Size size, int blurffect);
    [[nodiscard]] static std::shared_ptr<kit::Image> getBlurredScreenshotFromImage(
        const std::shared_ptr<const kit::Image>& image, int blurffect);
    [[nodiscard]] static std::shared_ptr<kit::Image> applyEffect(const std::shared_ptr<const kit::Image>& image);
    [[nodiscard]] static std::shared_ptr<kit::Image> applyLightEffect(const std::shared_ptr<const kit::Image>& image);
    [[nodiscard]] static std::shared_ptr<kit::Image> applyExtraLightEffect(
        const std::shared_ptr<const kit::Image>& image);
    [[nodiscard]] static std::shared_ptr<kit::Image> applyDarkEffect(const std::shared_ptr<const kit::Image>& image);

    // The blur effect: a blur of the radius in points (none at 0), the saturation moved by
    // the factor (1 keeps it), drawn over the image within the mask, then the tint over
    // everything. None (logged) for an image smaller than a point or a missing one.
    [[nodiscard]] static std::shared_ptr<kit::Image> applyBlurWithRadius(const std::shared_ptr<const kit::Image>& image,
        double radius, const std::optional<kit::Color>& tintColor, double saturationDeltaFactor,
        const std::shared_ptr<const kit::Image>& maskImage = nullptr);

    // The side in pixels of the box that the blur of a radius in points uses at a screen
    // scale: three passes of it come close to a Gaussian of that radius. Always odd.
    [[nodiscard]] static int blurBoxSize(double radius, double screenScale);
};

}
