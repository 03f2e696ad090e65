/*
 * Wraps one table view with its paging state, a pull-to-refresh header and a load-more footer, so
 * that a screen can hold several independent lists. The screen hands scroll events to the part,
 * which passes them to the header and footer. A pull runs reloadTableViewDataSource and the reload
 * action, and a footer pull runs the load-more action. Answers come back through didLoadPage,
 * which in page order sets the footer from hasMorePages, ends a running refresh, then runs the
 * screen's apply. The part makes itself the header's and footer's delegate through
 * shared_from_this, so it must be owned by a shared_ptr, which both factories provide.
 */
#include "Controller/BaseViewController/PagedTable.h"

#include "Common/CustomTools.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/ui/TableView.h"

namespace zun {

// Only TableStyle::Grouped gives a grouped table and only SeparatorStyle::None drops the
// separators; every other value gives plain and single-line.
std::shared_ptr<PagedTable> PagedTable::create(kit::Rect frame, TableStyle style, SeparatorStyle separator)
{
    auto table = kit::TableView::create(
        frame, style == TableStyle::Grouped ? kit::TableViewStyle::Grouped : kit::TableViewStyle::Plain);
    table->setBackgroundColor(kit::Color::clear());
    table->setBackgroundView(nullptr);
    table->setSeparatorStyle(separator == SeparatorStyle::None ? kit::TableViewCellSeparatorStyle::None
                                                               : kit::TableViewCellSeparatorStyle::SingleLine);
    return kit::SharedFactory::make<PagedTable>(std::move(table));
}

std::shared_ptr<PagedTable> PagedTable::withTable(std::shared_ptr<kit::TableView> table)
{
    return kit::SharedFactory::make<PagedTable>(std::move(table));
}

PagedTable::PagedTable(std::shared_ptr<kit::TableView> table)
    : m_tableView(std::move(table))
{
}

PagedTable::~PagedTable()
{
    // Empty weak pointers leave the table with no delegate or data source once the part ends.
    m_tableView->setDelegate(std::weak_ptr<kit::TableViewDelegate>());
    m_tableView->setDataSource(std::weak_ptr<kit::TableViewDataSource>());
}

bool PagedTable::didLoadPage(const Page& page, std::size_t count, std::function<void()> apply)
{
    // The sequence runs the wrapper only from inside this call, while this part is kept.
    auto keep = shared_from_this();
    // The footer follows the page just applied: a page of exactly the page size installs it, and a
    // shorter page, including a failed answer counted 0, removes it.
    return m_pages.didLoadPage(page, count, [this, apply = std::move(apply)] {
        if (m_pages.hasMorePages())
            addRefreshTableFootView();
        else
            removeRefreshTableFootView();
        // Ending the refresh here closes the header as soon as the first page is applied, before
        // the screen's apply runs.
        if (m_reloading)
            doneLoadingTableViewData();
        if (apply)
            apply();
    });
}

void PagedTable::addRefreshTableFootView()
{
    // The footer is made once, 40 high and as wide as the table; later calls only reinstall the
    // same view.
    if (!m_refreshFootView) {
        m_refreshFootView = RefreshTableFootView::create({ 0, 0, m_tableView->frame().width(), 40 });
        m_refreshFootView->setDelegate(std::static_pointer_cast<RefreshTableFootViewDelegate>(shared_from_this()));
    }
    m_tableView->setTableFooterView(m_refreshFootView);
}

void PagedTable::removeRefreshTableFootView()
{
    // Nothing changes unless a footer is both shown and made by this part.
    if (m_tableView->tableFooterView() && m_refreshFootView)
        m_tableView->setTableFooterView(nullptr);
}

void PagedTable::refreshTableFootDidRefresh(RefreshTableFootView& view)
{
    (void)view;
    auto keep = shared_from_this();
    // An installed footer means another page may exist; without one the pull only shows the tip
    // that everything is loaded.
    if (m_tableView->tableFooterView()) {
        if (m_loadMoreAction)
            m_loadMoreAction();
    } else {
        CustomTools::showTipViewWithText("已全部加载完了!");
    }
}

void PagedTable::addPullRefreshTableHeadView()
{
    if (!m_refreshHeaderView) {
        // The header is as tall as the table and sits above its content: a table 500 high gets a
        // header at y = -500, seen only when pulled down.
        double height = m_tableView->bounds().height();
        m_refreshHeaderView = kit::RefreshTableHeaderView::create({ 0, -height, m_tableView->frame().width(), height });
        m_refreshHeaderView->setDelegate(std::static_pointer_cast<kit::RefreshTableHeaderDelegate>(shared_from_this()));
        m_tableView->addSubview(m_refreshHeaderView);
    }
    // Every call, including a repeat, refreshes the header's last-updated date.
    m_refreshHeaderView->refreshLastUpdatedDate();
}

void PagedTable::reloadTableViewDataSource()
{
    // The flag stays set until doneLoadingTableViewData, which the didLoadPage wrapper or the
    // screen's request completion calls.
    m_reloading = true;
    if (m_reloadAction)
        m_reloadAction();
}

void PagedTable::doneLoadingTableViewData()
{
    m_reloading = false;
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*m_tableView);
}

void PagedTable::refreshTableHeaderDidTriggerRefresh(kit::RefreshTableHeaderView& view)
{
    (void)view;
    auto keep = shared_from_this();
    reloadTableViewDataSource();
}

bool PagedTable::refreshTableHeaderDataSourceIsLoading(kit::RefreshTableHeaderView& view)
{
    (void)view;
    return m_reloading;
}

std::optional<double> PagedTable::refreshTableHeaderDataSourceLastUpdated(kit::RefreshTableHeaderView& view)
{
    (void)view;
    // The reported time is always the clock's current time, not the time of the last load.
    return kit::Clock::current().now();
}

void PagedTable::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDidScroll(scrollView);
}

void PagedTable::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate)
{
    auto keep = shared_from_this();
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDidEndDragging(scrollView);
    // The footer is asked even while not installed, so that a drag to the end of a list
    // without another page tells the user that everything is loaded.
    if (!willDecelerate && m_refreshFootView)
        m_refreshFootView->refreshscrollViewDidEndDecelerating(scrollView);
}

// A drag that ends with deceleration reaches the footer here; one without deceleration was handled
// in scrollViewDidEndDragging.
void PagedTable::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    auto keep = shared_from_this();
    if (m_refreshFootView)
        m_refreshFootView->refreshscrollViewDidEndDecelerating(scrollView);
}

}
