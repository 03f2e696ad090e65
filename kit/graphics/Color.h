#pragma once
// Colours: RGB with alpha (0..1 each), white levels, and the clear colour. A colour made
// from a pattern image tiles that image; the image type lives in Image.h.

#include <memory>

namespace kit {

class Image;

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    // A pattern colour tiles this image where it fills.
    std::shared_ptr<const Image> pattern;

    [[nodiscard]] static Color rgb(double r, double g, double b, double a = 1) { return { r, g, b, a, nullptr }; }
    // Components on the 0..255 scale, as the app writes them.
    [[nodiscard]] static Color rgb255(double r, double g, double b, double a = 1)
    {
        return { r / 255.0, g / 255.0, b / 255.0, a, nullptr };
    }
    [[nodiscard]] static Color white(double level, double a = 1) { return { level, level, level, a, nullptr }; }
    [[nodiscard]] static Color clear() { return {}; }
    [[nodiscard]] static Color black() { return white(0); }
    [[nodiscard]] static Color whiteColor() { return white(1); }
    [[nodiscard]] static Color patternImage(std::shared_ptr<const Image> image)
    {
        Color c { 0, 0, 0, 1, std::move(image) };
        return c;
    }

    [[nodiscard]] Color withAlpha(double a) const
    {
        Color c = *this;
        c.alpha = a;
        return c;
    }
    [[nodiscard]] bool isClear() const { return alpha == 0 && !pattern; }

    friend bool operator==(const Color& x, const Color& y)
    {
        return x.red == y.red && x.green == y.green && x.blue == y.blue && x.alpha == y.alpha && x.pattern == y.pattern;
    }
};

}
