#include "kit/ui/PageControl.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

#include <algorithm>

namespace kit {

std::shared_ptr<PageControl> PageControl::create(Rect frame)
{
    return View::make<PageControl>(frame);
}

PageControl::PageControl(Rect frame)
    : Control(frame)
{
}

void PageControl::setNumberOfPages(int pages)
{
    m_numberOfPages = std::max(0, pages);
    m_currentPage = std::clamp(m_currentPage, 0, std::max(0, m_numberOfPages - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    m_currentPage = std::clamp(page, 0, std::max(0, m_numberOfPages - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool on)
{
    m_hidesForSinglePage = on;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(Color color)
{
    m_dotColor = std::move(color);
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(Color color)
{
    m_currentDotColor = std::move(color);
    setNeedsDisplay();
}

void PageControl::setPageIndicatorImage(std::shared_ptr<Image> image)
{
    m_dotImage = std::move(image);
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorImage(std::shared_ptr<Image> image)
{
    m_currentDotImage = std::move(image);
    setNeedsDisplay();
}

Size PageControl::dotSize(int page) const
{
    const auto& image = page == m_currentPage ? m_currentDotImage : m_dotImage;
    return image ? image->size() : Size { kDotSize, kDotSize };
}

Size PageControl::sizeForNumberOfPages(int pages) const
{
    double width = 0, height = 0;
    for (int i = 0; i < pages; ++i) {
        Size s = dotSize(i);
        width += s.width + (i > 0 ? kDotSpacing : 0);
        height = std::max(height, s.height);
    }
    return { width, height };
}

Size PageControl::sizeThatFits(Size) const
{
    Size s = sizeForNumberOfPages(m_numberOfPages);
    return { s.width + 2 * kDotSpacing, std::max(s.height, 37.0) };
}

Rect PageControl::dotRect(int page) const
{
    Rect b = bounds();
    Size all = sizeForNumberOfPages(m_numberOfPages);
    double x = b.midX() - all.width / 2;
    for (int i = 0; i < page; ++i)
        x += dotSize(i).width + kDotSpacing;
    Size s = dotSize(page);
    return { x, b.midY() - s.height / 2, s.width, s.height };
}

void PageControl::endTracking(Point location)
{
    if (!bounds().contains(location) || m_numberOfPages == 0)
        return;
    int page = std::clamp(m_currentPage + (location.x < bounds().midX() ? -1 : 1), 0, m_numberOfPages - 1);
    if (page == m_currentPage)
        return;
    setCurrentPage(page);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::drawRect(GraphicsContext& context, Rect)
{
    if (m_numberOfPages == 0 || (m_hidesForSinglePage && m_numberOfPages == 1))
        return;
    for (int i = 0; i < m_numberOfPages; ++i) {
        Rect r = dotRect(i);
        const auto& image = i == m_currentPage ? m_currentDotImage : m_dotImage;
        if (image) {
            context.drawImage(*image, r);
        } else {
            context.setFillColor(i == m_currentPage ? m_currentDotColor : m_dotColor);
            context.fillEllipse(r);
        }
    }
}

}
