/*
 * Builds the panel once, when it is created: a paging scroll view nine widths wide, the page dots
 * at the bottom, and one FacialView per page. Each page reports to this view, which passes a
 * chosen emoji or the delete key on to its own delegate and moves the dots when a swipe settles.
 */
#include "View/chatView/ExpressionView.h"

#include "Common/CustomTools.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"

namespace zun {

std::shared_ptr<ExpressionView> ExpressionView::create(kit::Rect frame)
{
    return kit::View::make<ExpressionView>(frame);
}

ExpressionView::ExpressionView(kit::Rect frame)
    : kit::View(frame)
{
}

void ExpressionView::didCreate()
{
    kit::View::didCreate();
    setBackgroundColor(kit::Color::whiteColor());
    double width = bounds().width();
    m_scrollView = kit::ScrollView::create(bounds());
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setContentSize({ kPages * width, bounds().height() });
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    // The view is its own scroll delegate, so scrollViewDidEndDecelerating below keeps the dots in
    // step with the pages.
    m_scrollView->setDelegate(std::static_pointer_cast<kit::ScrollViewDelegate>(self<ExpressionView>()));
    addSubview(m_scrollView);

    m_pageControl = kit::PageControl::create({ 0, bounds().height() - 25, width, 25 });
    m_pageControl->setPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_up"));
    m_pageControl->setCurrentPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_down"));
    m_pageControl->setNumberOfPages(kPages);
    m_pageControl->setCurrentPage(0);
    addSubview(m_pageControl);

    for (int page = 0; page < kPages; ++page) {
        // Page p sits at x = p times the width, 10 points down. Its four 45-point rows fill its
        // 180 points, and each cell is a ninth of the width.
        auto facial = FacialView::create({ width * page, 10, width, 180 });
        facial->setBackgroundColor(kit::Color::clear());
        facial->loadFacialView(page, { width / FacialView::kColumns, 45 });
        facial->setDelegate(std::static_pointer_cast<facialViewDelegate>(self<ExpressionView>()));
        m_scrollView->addSubview(facial);
        m_pages.push_back(facial);
    }
}

void ExpressionView::selectedFacialView(const std::string& emoji)
{
    // When no delegate is alive, the emoji is dropped.
    if (auto target = delegate())
        target->expressionSelectedText(emoji, *this);
}

void ExpressionView::removeFacialView()
{
    if (auto target = delegate())
        target->expressionRemovedLastExpression();
}

void ExpressionView::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    double width = scrollView.bounds().width();
    // The page is the offset divided by the width, truncated: an offset of 750 on a 375-wide panel
    // shows page 2. A zero width is skipped so that nothing is divided by it.
    if (width > 0)
        m_pageControl->setCurrentPage(int(scrollView.contentOffset().x / width));
}

}
