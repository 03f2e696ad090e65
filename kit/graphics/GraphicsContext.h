#pragma once
// A drawing context on Cairo, as the phone's graphics context: state save and restore,
// transforms, filled and stroked rectangles, rounded rectangles and paths, clipping, images
// (stretched, aspect fit, aspect fill, nine-patch for stretchable images) and text. Units are
// points; a context that draws into an image applies the image's scale.
//
// Each thread has a stack of current contexts: drawRect code asks for current(), and the image
// context functions below push one, as UIGraphicsBeginImageContextWithOptions does.

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/TextLayout.h"

#include <memory>
#include <string_view>
#include <vector>

struct _cairo;

namespace kit {

class Image;
class Font;
class AttributedString;

class GraphicsContext {
public:
    // Draws into the image's pixels; the context's units are the image's points.
    explicit GraphicsContext(std::shared_ptr<Image> target);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The innermost current context of this thread, or none.
    [[nodiscard]] static GraphicsContext* current();
    static void pushCurrent(GraphicsContext* context);
    static void popCurrent();

    [[nodiscard]] const std::shared_ptr<Image>& target() const { return m_target; }

    void saveGState();
    void restoreGState();

    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& transform);
    // The transform from user points to the target's points (without the target's scale).
    [[nodiscard]] AffineTransform ctm() const;

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    // Multiplies everything drawn after it by this opacity (saved and restored with the state).
    void setAlpha(double alpha);
    [[nodiscard]] double alpha() const;

    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    // Makes the rect fully transparent.
    void clearRect(const Rect& rect);
    void fillRoundedRect(const Rect& rect, double radius);
    void strokeRoundedRect(const Rect& rect, double radius);
    void fillEllipse(const Rect& rect);

    // Paths: build, then fill, stroke or clip (each consumes the path).
    void beginPath();
    void moveTo(Point point);
    void lineTo(Point point);
    // An arc around center from startAngle to endAngle (radians, 0 pointing right, growing
    // towards +y); clockwise as seen on screen when true.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise = true);
    void addRect(const Rect& rect);
    void addRoundedRect(const Rect& rect, double radius);
    void closePath();
    void fillPath();
    void strokePath();
    void clipToPath();

    void clipToRect(const Rect& rect);
    void clipToRoundedRect(const Rect& rect, double radius);
    // The smallest rect, in the current coordinates, around what drawing can still reach:
    // a view wider than the screen draws only the part of its content inside it.
    [[nodiscard]] Rect clipBoundingBox() const;

    // Draws the image stretched into the rect; a stretchable image is drawn as a nine-patch.
    void drawImage(const Image& image, const Rect& rect, double alpha = 1);
    // Draws the image at its size in points with its top-left at the point.
    void drawImageAtPoint(const Image& image, Point point, double alpha = 1);
    // Draws the whole image scaled to fit inside the rect, centred, keeping its aspect ratio.
    void drawImageAspectFit(const Image& image, const Rect& rect);
    // Fills the rect with the image scaled to cover it, centred, keeping its aspect ratio;
    // the overflow is clipped.
    void drawImageAspectFill(const Image& image, const Rect& rect);
    // Tiles the image over the rect from the context's origin (pattern colours).
    void drawImageTiled(const Image& image, const Rect& rect);
    [[nodiscard]] static Rect aspectFitRect(Size content, const Rect& bounds);
    [[nodiscard]] static Rect aspectFillRect(Size content, const Rect& bounds);

    // Draws text within the rect from its top, returning the size used.
    Size drawText(std::string_view text, const Rect& rect, const Font& font, const Color& color,
        TextAlignment alignment = TextAlignment::Left, LineBreakMode mode = LineBreakMode::WordWrap,
        int numberOfLines = 0);
    Size drawAttributedText(const AttributedString& text, const Rect& rect,
        TextAlignment alignment = TextAlignment::Left, LineBreakMode mode = LineBreakMode::WordWrap,
        int numberOfLines = 0);

    // False while a degenerate transform (scaled to zero, not finite) is in effect: drawing
    // is then skipped until the state is restored. Code that draws through cairo() asks first.
    [[nodiscard]] bool canDraw() const;

    // The Cairo context, for kit code that needs more than the above.
    [[nodiscard]] _cairo* cairo() const { return m_cr; }

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
        bool suppressed = false;
    };
    void applySource(const Color& color);
    void paintPath(const Color& color, void (*operation)(_cairo*));
    void paintImage(const Image& image, const Rect& source, const Rect& destination, double alpha);

    std::shared_ptr<Image> m_target;
    _cairo* m_cr = nullptr;
    State m_state;
    std::vector<State> m_saved;
};

// The scale used when an image context asks for scale 0 (the device's screen scale).
[[nodiscard]] double deviceScale();
void setDeviceScale(double scale);

// UIGraphicsBeginImageContextWithOptions: pushes a new image context of the size in points;
// scale 0 means the device scale. An opaque context starts black instead of transparent.
void beginImageContext(Size size, bool opaque = false, double scale = 0);
// A copy of what the innermost image context holds so far; none outside one.
[[nodiscard]] std::shared_ptr<Image> imageFromCurrentImageContext();
// Pops the innermost image context.
void endImageContext();

}
