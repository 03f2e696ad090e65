/*
 * Builds the header's labels and spinner along its bottom edge and runs the Normal, Pulling and
 * Loading states from the forwarded scroll callbacks. Each state sets the status text and the
 * spinner, and Normal also refreshes the last-updated text. The delegate is held weakly, and every
 * query treats a missing delegate as not loading and as having no date.
 */
#include "kit/ui/RefreshTableHeaderView.h"

#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"

namespace kit {

std::shared_ptr<RefreshTableHeaderView> RefreshTableHeaderView::create(Rect frame)
{
    return View::make<RefreshTableHeaderView>(frame);
}

RefreshTableHeaderView::RefreshTableHeaderView(Rect frame)
    : View(frame)
{
}

void RefreshTableHeaderView::didCreate()
{
    View::didCreate();
    Rect frame = bounds();
    setAutoresizingMask(FlexibleWidth);
    setBackgroundColor(Color::rgb255(226, 231, 237));
    double w = frame.width(), h = frame.height();
    Color textColor = Color::rgb255(87, 108, 137);

    // Both labels and the spinner are placed from the bottom edge, the part that comes into view
    // first as the table is pulled down.
    m_lastUpdatedLabel = Label::create({ 0, h - 30, w, 20 });
    m_lastUpdatedLabel->setAutoresizingMask(FlexibleWidth);
    m_lastUpdatedLabel->setFont(Font::systemFont(12));
    m_lastUpdatedLabel->setTextColor(textColor);
    m_lastUpdatedLabel->setBackgroundColor(Color::clear());
    m_lastUpdatedLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_lastUpdatedLabel);

    m_statusLabel = Label::create({ 0, h - 48, w, 20 });
    m_statusLabel->setAutoresizingMask(FlexibleWidth);
    m_statusLabel->setFont(Font::boldSystemFont(13));
    m_statusLabel->setTextColor(textColor);
    m_statusLabel->setBackgroundColor(Color::clear());
    m_statusLabel->setTextAlignment(TextAlignment::Center);
    addSubview(m_statusLabel);

    m_activity = ActivityIndicator::create(ActivityIndicatorStyle::Gray, { 25, h - 38, 20, 20 });
    addSubview(m_activity);
    // This runs last because setState writes to the labels and the spinner, which must already
    // exist.
    setState(PullRefreshState::Normal);
}

const std::string& RefreshTableHeaderView::statusText() const
{
    return m_statusLabel->text();
}

const std::string& RefreshTableHeaderView::lastUpdatedText() const
{
    return m_lastUpdatedLabel->text();
}

void RefreshTableHeaderView::refreshLastUpdatedDate()
{
    auto d = delegate();
    // With no delegate or no date the text is cleared, and nothing is stored.
    auto date = d ? d->refreshTableHeaderDataSourceLastUpdated(*this) : std::nullopt;
    if (!date) {
        m_lastUpdatedLabel->setText({});
        return;
    }
    m_lastUpdatedLabel->setText("最后更新: " + formatDate(*date, "yyyy-MM-dd HH:mm"));
    UserDefaults::standard().setDate(kLastRefreshKey, *date);
}

void RefreshTableHeaderView::setState(PullRefreshState state)
{
    m_state = state;
    switch (state) {
    case PullRefreshState::Pulling:
        m_statusLabel->setText("松开即可刷新...");
        m_activity->stopAnimating();
        break;
    case PullRefreshState::Normal:
        m_statusLabel->setText("下拉可以刷新...");
        m_activity->stopAnimating();
        refreshLastUpdatedDate();
        break;
    case PullRefreshState::Loading:
        m_statusLabel->setText("加载中...");
        m_activity->startAnimating();
        break;
    }
}

bool RefreshTableHeaderView::delegateIsLoading()
{
    auto d = delegate();
    return d && d->refreshTableHeaderDataSourceIsLoading(*this);
}

void RefreshTableHeaderView::refreshScrollViewDidScroll(ScrollView& scrollView)
{
    // keep holds this header alive until the method returns, even if a delegate call drops every
    // other reference.
    auto keep = self<RefreshTableHeaderView>();
    double y = scrollView.contentOffset().y;
    EdgeInsets inset = scrollView.contentInset();
    if (m_state == PullRefreshState::Loading) {
        // Keeps the header in view while loading, as far as the table is pulled.
        inset.top = std::min(std::max(-y, 0.0), kLoadingInset);
        scrollView.setContentInset(inset);
        return;
    }
    // Outside loading, the state changes only while the user is dragging.
    if (!scrollView.isDragging())
        return;
    bool loading = delegateIsLoading();
    // Past 65 points of pull the state goes from Normal to Pulling, and back under 65 it returns
    // to Normal; neither change happens while the delegate is loading.
    if (m_state == PullRefreshState::Pulling && y > -kTriggerDistance && y < 0 && !loading)
        setState(PullRefreshState::Normal);
    else if (m_state == PullRefreshState::Normal && y < -kTriggerDistance && !loading)
        setState(PullRefreshState::Pulling);
    // A leftover top inset is cleared, and it is written only when it is not already 0.
    if (inset.top != 0) {
        inset.top = 0;
        scrollView.setContentInset(inset);
    }
}

void RefreshTableHeaderView::refreshScrollViewDidEndDragging(ScrollView& scrollView)
{
    auto keep = self<RefreshTableHeaderView>();
    // Releasing at offset -70 triggers a refresh. Releasing at -50, or while the delegate is still
    // loading, does nothing.
    if (scrollView.contentOffset().y > -kTriggerDistance || delegateIsLoading())
        return;
    // The delegate hears of the refresh before the state turns to Loading; the inset of 60 then
    // keeps the header in view.
    if (auto d = delegate())
        d->refreshTableHeaderDidTriggerRefresh(*this);
    setState(PullRefreshState::Loading);
    EdgeInsets inset = scrollView.contentInset();
    inset.top = kLoadingInset;
    Animation::animateWithDuration(0.2, [&] { scrollView.setContentInset(inset); });
}

void RefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ScrollView& scrollView)
{
    auto keep = self<RefreshTableHeaderView>();
    EdgeInsets inset = scrollView.contentInset();
    inset.top = 0;
    Animation::animateWithDuration(0.3, [&] { scrollView.setContentInset(inset); });
    // Returns to Normal whatever the current state is, which also fetches a new last-updated text
    // from the delegate.
    setState(PullRefreshState::Normal);
}

}
