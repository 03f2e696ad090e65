/*
 * Draws into an image through Cairo, in points: each context scales Cairo by its target's scale.
 * The fill and stroke colours, the global alpha and a flag that suppresses drawing live in
 * m_state, outside Cairo. saveGState and restoreGState therefore push and pop m_state together
 * with cairo_save and cairo_restore. Each thread keeps a stack of current contexts, plus a stack
 * of the contexts it owns, made by beginImageContext and dropped by endImageContext in last-in,
 * first-out order. The device scale is a process-wide value used when an image context is asked
 * for a scale that is not positive.
 */
#include "kit/graphics/GraphicsContext.h"

#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cairo.h>
#include <cmath>

namespace kit {

namespace {

// The back of this stack is the current context. The pointers are not owned here.
thread_local std::vector<GraphicsContext*> t_currentContexts;
// Owns the contexts made by beginImageContext. Each one is also on the current stack until it is
// destroyed.
thread_local std::vector<std::unique_ptr<GraphicsContext>> t_imageContexts;
std::atomic<double> g_deviceScale { 2 };

// The pattern matrix maps user space to pattern space, so scaling it by the image's scale makes a
// tile span the image's size in points. A 20-pixel-wide image at scale 2 repeats every 10 points,
// starting from the user-space origin in effect when the source is set.
cairo_pattern_t* tilePattern(const Image& image)
{
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.cairoSurface());
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, image.scale(), image.scale());
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    return pattern;
}

// paintImage relies on this to skip rectangles holding NaN or infinity.
bool finite(const Rect& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

}

GraphicsContext::GraphicsContext(std::shared_ptr<Image> target)
    : m_target(std::move(target))
{
    // Drawing without a target goes into a scratch pixel rather than crashing.
    if (!m_target)
        m_target = Image::createPixels(1, 1);
    m_cr = cairo_create(m_target->cairoSurface());
    // After this scale, one user unit is one point whatever the target's pixel density; ctm
    // divides the scale back out.
    cairo_scale(m_cr, m_target->scale(), m_target->scale());
    // Lines are one point wide until set otherwise, as on the phone.
    cairo_set_line_width(m_cr, 1);
}

GraphicsContext::~GraphicsContext()
{
    cairo_destroy(m_cr);
    // A context that dies while current must not be left dangling on the stack.
    std::erase(t_currentContexts, this);
}

GraphicsContext* GraphicsContext::current()
{
    // Returns null when no context is current on this thread.
    return t_currentContexts.empty() ? nullptr : t_currentContexts.back();
}

void GraphicsContext::pushCurrent(GraphicsContext* context)
{
    t_currentContexts.push_back(context);
}

void GraphicsContext::popCurrent()
{
    if (!t_currentContexts.empty())
        t_currentContexts.pop_back();
}

void GraphicsContext::saveGState()
{
    cairo_save(m_cr);
    // m_state is saved alongside Cairo's state, so a restore also brings back the colours, the
    // alpha and the suppression set by concat.
    m_saved.push_back(m_state);
}

void GraphicsContext::restoreGState()
{
    // An unbalanced restore is ignored rather than corrupting Cairo's state.
    if (m_saved.empty())
        return;
    cairo_restore(m_cr);
    m_state = m_saved.back();
    m_saved.pop_back();
}

void GraphicsContext::translate(double tx, double ty)
{
    concat(AffineTransform::translation(tx, ty));
}

void GraphicsContext::scale(double sx, double sy)
{
    concat(AffineTransform::scale(sx, sy));
}

void GraphicsContext::rotate(double radians)
{
    concat(AffineTransform::rotation(radians));
}

void GraphicsContext::concat(const AffineTransform& t)
{
    // Cairo puts a context into a permanent error state on a matrix it cannot invert (a view
    // scaled to zero, a NaN from a layout), which would blank everything drawn afterwards.
    // Such a transform instead suppresses drawing until the state is restored.
    cairo_matrix_t matrix { t.a, t.b, t.c, t.d, t.tx, t.ty };
    cairo_matrix_t combined;
    cairo_get_matrix(m_cr, &combined);
    // The new matrix is multiplied ahead of the current one, which is the product cairo_transform
    // would produce, so the result can be checked before Cairo sees it. For example, scale(0, 1)
    // gives a determinant of 0: the flag is set and Cairo's matrix stays as it was.
    cairo_matrix_multiply(&combined, &matrix, &combined);
    double det = combined.xx * combined.yy - combined.xy * combined.yx;
    bool usable = std::isfinite(det) && det != 0 && std::isfinite(combined.x0) && std::isfinite(combined.y0);
    if (!usable) {
        m_state.suppressed = true;
        return;
    }
    cairo_transform(m_cr, &matrix);
}

bool GraphicsContext::canDraw() const
{
    // Drawing also stops once Cairo reports any error on the context.
    return !m_state.suppressed && cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
}

AffineTransform GraphicsContext::ctm() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    double s = m_target->scale();
    // Cairo's fields xx, yx, xy, yy map to a, b, c, d. Dividing by the target's scale makes the
    // result relative to points: after translate(3, 4) on a 2x target, tx is 3, not 6.
    return { m.xx / s, m.yx / s, m.xy / s, m.yy / s, m.x0 / s, m.y0 / s };
}

void GraphicsContext::setFillColor(const Color& color)
{
    m_state.fill = color;
}

void GraphicsContext::setStrokeColor(const Color& color)
{
    m_state.stroke = color;
}

void GraphicsContext::setLineWidth(double width)
{
    // The width is kept in Cairo's own state, so cairo_save and cairo_restore cover it, unlike the
    // colours.
    cairo_set_line_width(m_cr, width);
}

void GraphicsContext::setAlpha(double alpha)
{
    // The alpha is clamped, so setAlpha(1.5) stores 1.
    m_state.alpha = std::clamp(alpha, 0.0, 1.0);
}

double GraphicsContext::alpha() const
{
    return m_state.alpha;
}

void GraphicsContext::applySource(const Color& color)
{
    if (color.pattern) {
        cairo_pattern_t* pattern = tilePattern(*color.pattern);
        cairo_set_source(m_cr, pattern);
        cairo_pattern_destroy(pattern);
    } else {
        // The colour's alpha is multiplied by the global alpha: 0.5 under a global 0.5 draws at
        // 0.25.
        cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_state.alpha);
    }
}

// Fills or strokes the current path. A pattern has no alpha of its own, so under a partial
// global alpha it is drawn into a group first.
void GraphicsContext::paintPath(const Color& color, void (*operation)(cairo_t*))
{
    if (!canDraw())
        return;
    // A pattern source ignores the global alpha, so a partial alpha needs a group.
    bool grouped = color.pattern && m_state.alpha < 1;
    if (grouped) {
        // The path is copied out, cleared, and appended again after the push, so that the fill or
        // stroke happens inside the group. The group is then painted onto the target with the
        // global alpha.
        cairo_path_t* path = cairo_copy_path(m_cr);
        cairo_new_path(m_cr);
        cairo_push_group(m_cr);
        cairo_append_path(m_cr, path);
        cairo_path_destroy(path);
    }
    applySource(color);
    // cairo_fill and cairo_stroke consume the path, so every shape must be built again before it
    // is drawn a second time.
    operation(m_cr);
    if (grouped) {
        cairo_pop_group_to_source(m_cr);
        cairo_paint_with_alpha(m_cr, m_state.alpha);
    }
}

void GraphicsContext::fillRect(const Rect& rect)
{
    // Starting a new path drops any path the caller was building.
    cairo_new_path(m_cr);
    addRect(rect);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    cairo_new_path(m_cr);
    addRect(rect);
    strokePath();
}

void GraphicsContext::clearRect(const Rect& rect)
{
    if (!canDraw())
        return;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    // CLEAR makes the pixels transparent whatever the colours or the alpha. cairo_restore then
    // brings back the previous operator.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void GraphicsContext::fillRoundedRect(const Rect& rect, double radius)
{
    cairo_new_path(m_cr);
    addRoundedRect(rect, radius);
    fillPath();
}

void GraphicsContext::strokeRoundedRect(const Rect& rect, double radius)
{
    cairo_new_path(m_cr);
    addRoundedRect(rect, radius);
    strokePath();
}

void GraphicsContext::fillEllipse(const Rect& rect)
{
    // A zero or negative size would make the scale below degenerate, so such an ellipse is
    // skipped.
    if (rect.isEmpty())
        return;
    cairo_new_path(m_cr);
    cairo_save(m_cr);
    cairo_translate(m_cr, rect.midX(), rect.midY());
    cairo_scale(m_cr, rect.width() / 2, rect.height() / 2);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    // Cairo stores the path in device space, so restoring the matrix keeps the scaled circle as an
    // ellipse while the fill runs under the caller's matrix.
    cairo_restore(m_cr);
    fillPath();
}

void GraphicsContext::beginPath()
{
    cairo_new_path(m_cr);
}

void GraphicsContext::moveTo(Point point)
{
    cairo_move_to(m_cr, point.x, point.y);
}

void GraphicsContext::lineTo(Point point)
{
    cairo_line_to(m_cr, point.x, point.y);
}

void GraphicsContext::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    // Non-finite arguments leave the path unchanged, with no error set on Cairo.
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius) || !std::isfinite(startAngle)
        || !std::isfinite(endAngle))
        return;
    // cairo_arc sweeps toward increasing angles, which appears clockwise when y grows downwards.
    if (clockwise)
        cairo_arc(m_cr, center.x, center.y, radius, startAngle, endAngle);
    else
        cairo_arc_negative(m_cr, center.x, center.y, radius, startAngle, endAngle);
}

void GraphicsContext::addRect(const Rect& rect)
{
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
}

void GraphicsContext::addRoundedRect(const Rect& rect, double radius)
{
    // The radius is clamped to half the shorter side: a 100 by 40 rectangle with radius 30 uses
    // 20. A negative radius becomes 0, which gives a plain rectangle.
    double r = std::clamp(radius, 0.0, std::min(std::abs(rect.width()), std::abs(rect.height())) / 2);
    if (r <= 0) {
        addRect(rect);
        return;
    }
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    // A new sub-path keeps the first arc from being joined by a line to the previous current
    // point. The corners run clockwise from the top-right.
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(m_cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(m_cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(m_cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cr);
}

void GraphicsContext::closePath()
{
    cairo_close_path(m_cr);
}

void GraphicsContext::fillPath()
{
    paintPath(m_state.fill, cairo_fill);
}

void GraphicsContext::strokePath()
{
    paintPath(m_state.stroke, cairo_stroke);
}

void GraphicsContext::clipToPath()
{
    // The clip intersects any existing clip and consumes the path. Only a restore widens the clip
    // again.
    cairo_clip(m_cr);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    cairo_new_path(m_cr);
    addRect(rect);
    cairo_clip(m_cr);
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    return { x0, y0, x1 - x0, y1 - y0 };
}

void GraphicsContext::clipToRoundedRect(const Rect& rect, double radius)
{
    cairo_new_path(m_cr);
    addRoundedRect(rect, radius);
    cairo_clip(m_cr);
}

void GraphicsContext::paintImage(const Image& image, const Rect& source, const Rect& destination, double alpha)
{
    // Non-finite or empty rectangles draw nothing and report no error.
    if (!canDraw() || !finite(destination) || !finite(source))
        return;
    if (source.isEmpty() || destination.isEmpty())
        return;
    double s = image.scale();
    // The comparison is exact, so any part smaller than the whole image goes through a
    // sub-surface.
    bool whole = source == Rect(Point {}, image.size());
    // A part of the image is drawn from a view of just that part, so that its edges repeat
    // its own pixels instead of blending in the neighbouring part's.
    cairo_surface_t* surface = whole ? cairo_surface_reference(image.cairoSurface())
                                     : cairo_surface_create_for_rectangle(image.cairoSurface(), source.x() * s,
                                         source.y() * s, source.width() * s, source.height() * s);
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, destination.x(), destination.y(), destination.width(), destination.height());
    cairo_clip(m_cr);
    cairo_translate(m_cr, destination.x(), destination.y());
    // This maps source pixels onto destination points. A 20-point source at scale 2 is 40 pixels;
    // drawn into 60 points, each pixel covers 1.5 units.
    cairo_scale(m_cr, destination.width() / (source.width() * s), destination.height() / (source.height() * s));
    cairo_set_source_surface(m_cr, surface, 0, 0);
    // PAD extends the edge pixels, so the filter does not fade the borders toward transparent.
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_GOOD);
    // The per-call alpha is clamped, then multiplied by the global alpha.
    cairo_paint_with_alpha(m_cr, std::clamp(alpha, 0.0, 1.0) * m_state.alpha);
    cairo_restore(m_cr);
    cairo_surface_destroy(surface);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha)
{
    // An image that cannot stretch is drawn whole and scaled to fill the rectangle.
    if (!image.isStretchable()) {
        paintImage(image, Rect(Point {}, image.size()), rect, alpha);
        return;
    }
    // Nine patches: the caps keep their size in points (shrunk together when the rect is
    // smaller than both), the middle stretches.
    Size size = image.size();
    EdgeInsets caps = image.capInsets();
    auto cuts = [&](double length, double start, double end, double origin, double target, bool horizontal) {
        // For example, caps of 10 and 10 in a target of 15 give a factor of 0.75: each cap is
        // drawn 7.5 points wide and the middle has no width.
        double factor = start + end > target ? target / (start + end) : 1;
        std::array<double, 4> src { 0, start, length - end, length };
        std::array<double, 4> dst { origin, origin + start * factor, origin + target - end * factor, origin + target };
        // Inner edges fall on whole device pixels where the transform allows, so that
        // neighbouring patches meet without a half-covered seam.
        cairo_matrix_t m;
        cairo_get_matrix(m_cr, &m);
        // Snapping is done only when there is no rotation or skew, since only then does an axis
        // map to a single scale and offset.
        if (m.xy == 0 && m.yx == 0) {
            for (int i = 1; i < 3; ++i) {
                double scale = horizontal ? m.xx : m.yy, offset = horizontal ? m.x0 : m.y0;
                if (scale != 0)
                    dst[i] = (std::round(dst[i] * scale + offset) - offset) / scale;
            }
        }
        return std::pair { src, dst };
    };
    auto [srcX, dstX] = cuts(size.width, caps.left, caps.right, rect.x(), rect.width(), true);
    auto [srcY, dstY] = cuts(size.height, caps.top, caps.bottom, rect.y(), rect.height(), false);
    // Patches with a zero-width source or destination, such as a zero cap, are skipped by
    // paintImage's empty check.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            Rect source(srcX[column], srcY[row], srcX[column + 1] - srcX[column], srcY[row + 1] - srcY[row]);
            Rect destination(dstX[column], dstY[row], dstX[column + 1] - dstX[column], dstY[row + 1] - dstY[row]);
            paintImage(image, source, destination, alpha);
        }
    }
}

void GraphicsContext::drawImageAtPoint(const Image& image, Point point, double alpha)
{
    drawImage(image, Rect(point, image.size()), alpha);
}

// The content scaled by one factor and centred in the bounds: the smaller factor fits it
// inside, the larger covers them.
static Rect centredScaled(Size content, const Rect& bounds, bool cover)
{
    // Content with no positive size is drawn over the whole bounds.
    if (content.width <= 0 || content.height <= 0)
        return bounds;
    double across = bounds.width() / content.width, down = bounds.height() / content.height;
    // Content of 100 by 50 in 200 by 200 bounds gives factors of 2 across and 4 down. Fit uses 2
    // and gives 200 by 100 at y 50; fill uses 4 and gives 400 by 200 at x -100.
    double factor = cover ? std::max(across, down) : std::min(across, down);
    Size scaled { content.width * factor, content.height * factor };
    return { bounds.midX() - scaled.width / 2, bounds.midY() - scaled.height / 2, scaled.width, scaled.height };
}

Rect GraphicsContext::aspectFitRect(Size content, const Rect& bounds)
{
    return centredScaled(content, bounds, false);
}

Rect GraphicsContext::aspectFillRect(Size content, const Rect& bounds)
{
    return centredScaled(content, bounds, true);
}

void GraphicsContext::drawImageAspectFit(const Image& image, const Rect& rect)
{
    drawImage(image, aspectFitRect(image.size(), rect));
}

void GraphicsContext::drawImageAspectFill(const Image& image, const Rect& rect)
{
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    // The clip cuts off whatever the cover rectangle puts outside the bounds. Only Cairo's state
    // is saved, since m_state is not changed here.
    cairo_clip(m_cr);
    drawImage(image, aspectFillRect(image.size(), rect));
    cairo_restore(m_cr);
}

void GraphicsContext::drawImageTiled(const Image& image, const Rect& rect)
{
    if (!canDraw())
        return;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(m_cr);
    // The tiles start at the user-space origin, not at the rectangle's corner.
    cairo_pattern_t* pattern = tilePattern(image);
    cairo_set_source(m_cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_paint_with_alpha(m_cr, m_state.alpha);
    cairo_restore(m_cr);
}

Size GraphicsContext::drawText(std::string_view text, const Rect& rect, const Font& font, const Color& color,
    TextAlignment alignment, LineBreakMode mode, int numberOfLines)
{
    return drawAttributedText(AttributedString(std::string(text), font, color), rect, alignment, mode, numberOfLines);
}

Size GraphicsContext::drawAttributedText(
    const AttributedString& text, const Rect& rect, TextAlignment alignment, LineBreakMode mode, int numberOfLines)
{
    // The rectangle's width and height are passed to the layout as limits, and the size returned
    // is the layout's, not the rectangle's.
    TextLayout layout(text, rect.width(), mode, numberOfLines, alignment, rect.height());
    layout.draw(*this, rect);
    return layout.size();
}

double deviceScale()
{
    return g_deviceScale.load();
}

void setDeviceScale(double scale)
{
    // Zero, negative and NaN scales all fail this test and are ignored.
    if (scale > 0)
        g_deviceScale.store(scale);
}

void beginImageContext(Size size, bool opaque, double scale)
{
    // A scale that is not positive falls back to the device scale, which is 2 until set.
    if (scale <= 0)
        scale = deviceScale();
    auto image = Image::create(size, scale);
    // An empty size still gets a context (of one pixel) so that begin and end stay paired.
    if (!image)
        image = Image::createPixels(1, 1, scale);
    auto context = std::make_unique<GraphicsContext>(image);
    if (opaque) {
        // An opaque context starts filled with black.
        cairo_set_source_rgb(context->cairo(), 0, 0, 0);
        cairo_paint(context->cairo());
    }
    // The context goes on both stacks. endImageContext drops ownership, and the destructor takes
    // the context off the current stack.
    GraphicsContext::pushCurrent(context.get());
    t_imageContexts.push_back(std::move(context));
}

std::shared_ptr<Image> imageFromCurrentImageContext()
{
    if (t_imageContexts.empty())
        return nullptr;
    // Works on the most recently begun image context; with none open it returns null.
    return t_imageContexts.back()->target()->copy();
}

void endImageContext()
{
    if (t_imageContexts.empty())
        return;
    // The context's destructor also takes it off the current stack.
    t_imageContexts.pop_back();
}

}
