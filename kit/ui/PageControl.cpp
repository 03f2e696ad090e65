/*
 * Draws one dot per page, centred in the bounds. All dots share one size except the current one,
 * whose size comes from its own image. dotRect places any dot by a formula, so drawRect only
 * visits the dots that fall inside the bounds. Setters clamp their values and ask for a redraw,
 * and a tap handled in endTracking moves one page and sends ValueChanged.
 */
#include "kit/ui/PageControl.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

#include <algorithm>
#include <cmath>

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
    // A negative count becomes 0; e.g. at page 4, setting 3 pages pulls the current page back to
    // 2, and 0 pages leaves it at 0.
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
    // Only whether the page is current matters: its image's size when set, else 7 by 7.
    return image ? image->size() : Size { kDotSize, kDotSize };
}

// Every dot but the current one has the same size, so sizes and places come from a formula
// rather than from a walk over the dots: a control of ten thousand pages costs no more to
// measure, lay out or draw than one of three.
Size PageControl::sizeForNumberOfPages(int pages) const
{
    if (pages <= 0)
        return {};
    // An ordinary dot is measured on a page that is not the current one.
    Size other = dotSize(m_currentPage == 0 ? 1 : 0);
    // `pages` may differ from the real count, so the current page may fall outside it and then
    // adds no dot of its own.
    bool hasCurrent = m_currentPage >= 0 && m_currentPage < pages;
    int others = pages - (hasCurrent ? 1 : 0);
    Size current = hasCurrent ? dotSize(m_currentPage) : Size {};
    // With 3 pages and no images: 7 * 2 + 7 + 9 * 2 = 39 wide, 7 high.
    double width = other.width * others + current.width + kDotSpacing * (pages - 1);
    double height = std::max(others > 0 ? other.height : 0.0, current.height);
    return { width, height };
}

Size PageControl::sizeThatFits(Size) const
{
    Size s = sizeForNumberOfPages(m_numberOfPages);
    // Adds one spacing on each side and is at least 37 high; 3 plain pages give 57 by 37.
    return { s.width + 2 * kDotSpacing, std::max(s.height, 37.0) };
}

Rect PageControl::dotRect(int page) const
{
    Rect b = bounds();
    Size all = sizeForNumberOfPages(m_numberOfPages);
    Size other = dotSize(m_currentPage == 0 ? 1 : 0);
    // In bounds 100 wide with 3 plain dots (39 in all), page 0 starts at 50 - 19.5 = 30.5, page 1
    // at 46.5 and page 2 at 62.5.
    double x = b.midX() - all.width / 2 + (other.width + kDotSpacing) * page;
    if (page > m_currentPage)
        x += dotSize(m_currentPage).width - other.width;
    Size s = dotSize(page);
    return { x, b.midY() - s.height / 2, s.width, s.height };
}

void PageControl::endTracking(Point location)
{
    if (!bounds().contains(location) || m_numberOfPages == 0)
        return;
    // A tap left of the middle goes back and a tap right goes forward, held within the pages; a
    // left tap on page 0 stays at 0 and sends nothing.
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
    // Only the dots that fall on the control are drawn; the step between dots is that of
    // the ordinary dots, and one more on each side covers the current dot's other size.
    Rect b = bounds();
    double step = dotSize(m_currentPage == 0 ? 1 : 0).width + kDotSpacing;
    double start = dotRect(0).x();
    int first = 0, end = m_numberOfPages;
    if (step > 0) {
        // Dot indices from the bounds' edges, widened by one on each side and held in 0 to the
        // count, so the loop never asks for a page that does not exist.
        first = static_cast<int>(std::clamp(std::floor((b.minX() - start) / step) - 1, 0.0, double(m_numberOfPages)));
        end = static_cast<int>(std::clamp(std::ceil((b.maxX() - start) / step) + 1, 0.0, double(m_numberOfPages)));
    }
    for (int i = first; i < end; ++i) {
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
