/*
 * Shows one image in the view's bounds, or cycles through a list of animation frames driven by a
 * repeating main run-loop timer. Every setter marks the view for redisplay, and drawRect asks
 * displayedImage which picture to show: the current frame while the timer runs, then the
 * highlighted image, then the plain one. The scaling modes draw into a rectangle derived from the
 * bounds, through shownCopy, which can swap in a smaller cached copy. The other modes place the
 * image at its own size with placedAtItsSize, which drawingBounds also uses so that overflow is
 * included. A nonzero m_timer is the one flag for "animating".
 */
#include "kit/ui/ImageView.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ScaledImageCache.h"

#include <cairo.h>
#include <cmath>

namespace kit {

std::shared_ptr<ImageView> ImageView::create(Rect frame)
{
    return View::make<ImageView>(frame);
}

std::shared_ptr<ImageView> ImageView::create(std::shared_ptr<Image> image)
{
    // A null image gives an empty size, and the view is still created.
    Size size = image ? image->size() : Size {};
    auto view = create({ { 0, 0 }, size });
    view->setImage(std::move(image));
    return view;
}

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::~ImageView()
{
    // The repeating timer would otherwise stay scheduled after the view is gone.
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images)
{
    // Stopping first means the old timer never steps through the new list. Animation must be
    // started again after the list is replaced.
    stopAnimating();
    m_animationImages = std::move(images);
}

void ImageView::startAnimating()
{
    // A second call while running neither restarts the animation nor resets the frame and pass
    // counters.
    if (m_animationImages.empty() || m_timer)
        return;
    m_frame = 0;
    m_passes = 0;
    // With 12 images and no duration set, one pass takes 12/30 = 0.4 s, so the interval is 0.4/12
    // = 1/30 s. With a duration of 1.2 s, the interval is 0.1 s.
    double duration = m_animationDuration > 0 ? m_animationDuration : m_animationImages.size() / 30.0;
    double interval = duration / double(m_animationImages.size());
    // The callback captures a raw this, so it first checks through the weak pointer that the view
    // still exists.
    std::weak_ptr<View> weak = self();
    m_timer = RunLoop::main().schedule(
        interval,
        [this, weak] {
            if (auto strong = weak.lock())
                advanceFrame();
        },
        interval);
    setNeedsDisplay();
}

void ImageView::advanceFrame()
{
    // With 3 images and a repeat count of 2, the frames go 0,1,2, wrap (pass 1), 0,1,2, wrap (pass
    // 2) and stop. A count of 0 or less loops until stopped.
    if (++m_frame >= m_animationImages.size()) {
        m_frame = 0;
        ++m_passes;
        if (m_animationRepeatCount > 0 && m_passes >= m_animationRepeatCount) {
            stopAnimating();
            return;
        }
    }
    setNeedsDisplay();
}

void ImageView::stopAnimating()
{
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
    // Zero marks "not animating" for isAnimating and displayedImage. After stopping,
    // displayedImage falls back to the highlighted or plain image.
    m_timer = 0;
    m_frame = 0;
    setNeedsDisplay();
}

std::shared_ptr<Image> ImageView::displayedImage() const
{
    if (m_timer && m_frame < m_animationImages.size())
        return m_animationImages[m_frame];
    if (m_highlighted && m_highlightedImage)
        return m_highlightedImage;
    return m_image;
}

Size ImageView::sizeThatFits(Size) const
{
    // Only the plain image sets the size; the proposed size is ignored.
    return m_image ? m_image->size() : Size {};
}

namespace {

// The picture to draw into the rectangle: a copy at the pixel size it covers there when the
// picture has many more pixels than that, so that a frame scales only the pixels shown.
// Where the drawing is turned or skewed, the picture itself.
std::shared_ptr<Image> shownCopy(GraphicsContext& context, const std::shared_ptr<Image>& image, const Rect& target)
{
    if (image->isStretchable() || !context.canDraw())
        return image;
    cairo_matrix_t m;
    cairo_get_matrix(context.cairo(), &m);
    // Only an unrotated, unskewed, unmirrored transform qualifies, where xx and yy are device
    // pixels per point.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0)
        return image;
    // The small subtraction keeps float noise from adding a pixel: 100 × 2.0000000001 rounds up to
    // 200, not 201.
    double width = std::ceil(target.width() * m.xx - 1e-6), height = std::ceil(target.height() * m.yy - 1e-6);
    double pixels = double(image->pixelWidth()) * image->pixelHeight();
    // A 100×50 target at scale 2 covers 200×100 = 20000 pixels. A 400×300 image (120000 pixels, at
    // least 40000) gets a copy, while a 250×150 image (37500 pixels) is drawn directly.
    if (width < 1 || height < 1 || pixels < kImageViewCopyFactor * width * height)
        return image;
    return ScaledImageCache::shared().copyOf(image, int(width), int(height), m.xx);
}

}

void ImageView::drawRect(GraphicsContext& context, Rect)
{
    auto image = displayedImage();
    if (!image)
        return;
    Rect b = bounds();
    Size s = image->size();
    switch (contentMode()) {
    case ViewContentMode::ScaleToFill:
    case ViewContentMode::Redraw:
        context.drawImage(*shownCopy(context, image, b), b);
        return;
    case ViewContentMode::ScaleAspectFit: {
        Rect fit = GraphicsContext::aspectFitRect(s, b);
        context.drawImage(*shownCopy(context, image, fit), fit);
        return;
    }
    case ViewContentMode::ScaleAspectFill: {
        Rect fill = GraphicsContext::aspectFillRect(s, b);
        // The fill rectangle overhangs the bounds, so drawing is clipped to them. Saving and
        // restoring the state keeps the clip from affecting later drawing.
        context.saveGState();
        context.clipToRect(b);
        context.drawImage(*shownCopy(context, image, fill), fill);
        context.restoreGState();
        return;
    }
    default:
        break;
    }
    // The remaining modes draw the image unscaled and without a copy.
    context.drawImage(*image, placedAtItsSize(s));
}

Rect ImageView::placedAtItsSize(Size s) const
{
    Rect b = bounds();
    // The other modes place the image at its own size.
    double x = b.x() + (b.width() - s.width) / 2, y = b.y() + (b.height() - s.height) / 2;
    // The vertical and horizontal placements are chosen independently. For bounds 100×100 and an
    // image 40×20, BottomRight gives x=60, y=80, and Center gives x=30, y=40.
    switch (contentMode()) {
    case ViewContentMode::Top:
    case ViewContentMode::TopLeft:
    case ViewContentMode::TopRight:
        y = b.y();
        break;
    case ViewContentMode::Bottom:
    case ViewContentMode::BottomLeft:
    case ViewContentMode::BottomRight:
        y = b.maxY() - s.height;
        break;
    default:
        break;
    }
    switch (contentMode()) {
    case ViewContentMode::Left:
    case ViewContentMode::TopLeft:
    case ViewContentMode::BottomLeft:
        x = b.x();
        break;
    case ViewContentMode::Right:
    case ViewContentMode::TopRight:
    case ViewContentMode::BottomRight:
        x = b.maxX() - s.width;
        break;
    default:
        break;
    }
    return { x, y, s.width, s.height };
}

Rect ImageView::drawingBounds() const
{
    auto image = displayedImage();
    switch (contentMode()) {
    case ViewContentMode::ScaleToFill:
    case ViewContentMode::Redraw:
    case ViewContentMode::ScaleAspectFit:
    case ViewContentMode::ScaleAspectFill:
        return bounds();
    default:
        // A 200×20 image centred in 100×100 bounds starts at x=-50, so the union spans -50 to 150
        // horizontally.
        return image ? bounds().unionWith(placedAtItsSize(image->size())) : bounds();
    }
}

}
