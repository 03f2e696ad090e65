/*
 * Builds the load-more footer and runs its end-of-scroll check. The footer is a clear view holding
 * a one-line label and a spinner that starts turning at creation and hides only if it is stopped.
 * Both scroll callbacks lead to isBeginRefresh, which compares how far the content has been seen
 * with the content height and then asks the weakly held delegate to load more.
 */
#include "Controller/BaseViewController/RefreshTableFootView.h"

#include "Common/CustomTools.h"
#include "kit/foundation/Log.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

namespace zun {

std::shared_ptr<RefreshTableFootView> RefreshTableFootView::create(kit::Rect frame)
{
    return kit::View::make<RefreshTableFootView>(frame);
}

RefreshTableFootView::RefreshTableFootView(kit::Rect frame)
    : kit::View(frame)
{
}

RefreshTableFootView::~RefreshTableFootView()
{
    kit::log("RefreshTableFootView dealloc");
}

void RefreshTableFootView::didCreate()
{
    kit::View::didCreate();
    setBackgroundColor(kit::Color::clear());
    m_label = CustomTools::allocLabelWithFrame(bounds(), 1, 17, "正在载入", kit::Color::black());
    addSubview(m_label);
    m_indicator = kit::ActivityIndicator::create(kit::ActivityIndicatorStyle::Gray, { 0, 0, 20, 20 });
    m_indicator->setCenter({ 100, 20 });
    m_indicator->setHidesWhenStopped(true);
    m_indicator->startAnimating();
    addSubview(m_indicator);
}

void RefreshTableFootView::refreshscrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    isBeginRefresh(scrollView);
}

void RefreshTableFootView::refreshScrollViewDidEndDragging(kit::ScrollView& scrollView)
{
    isBeginRefresh(scrollView);
}

void RefreshTableFootView::isBeginRefresh(kit::ScrollView& scrollView)
{
    // The bottom of the visible area plus the footer's own height. For example, offset 400, view
    // height 500 and footer 40 give 940: content 960 tall returns here, while content of 940 or
    // less reaches the delegate.
    double seen = scrollView.contentOffset().y + scrollView.bounds().height() + bounds().height();
    if (seen < scrollView.contentSize().height)
        return;
    // Holds a strong reference to the footer for as long as the delegate call runs.
    auto keep = self<RefreshTableFootView>();
    // If the delegate is gone, the check ends without effect.
    if (auto d = delegate())
        d->refreshTableFootDidRefresh(*this);
}

}
