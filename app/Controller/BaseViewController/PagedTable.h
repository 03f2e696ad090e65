#pragma once
// One paged list of a screen: the table, its pull-to-refresh header, its load-more footer,
// the page size and its own paging state (PageSequence: the page last asked for, a
// generation that a new first page moves on, and the answers that came before their turn).
// Every answer of the current generation is applied in page order, however the answers
// overtake each other; an answer for a list asked before a refresh is dropped. A screen may
// hold several parts; each pages on its own. The screen stays the table's data source and
// delegate and hands the table's scroll events to the part that owns that table.
//
//     auto page = m_videos->firstPage();                 // or nextPage()
//     request<VideoObject>(address(page), std::nullopt, [weak, page](auto answer) {
//         ... strong->m_videos->didLoadPage(page, count, [weak, page, videos] {
//             if (auto strong = weak.lock()) strong->keep(page, videos);  // in page order
//         });
//     });

#include "Controller/BaseViewController/PageSequence.h"
#include "Controller/BaseViewController/RefreshTableFootView.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/RefreshTableHeaderView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kit {
class SharedFactory;
class ScrollView;
class TableView;
}

namespace zun {

enum class TableStyle { Plain, Grouped };
enum class SeparatorStyle { None, SingleLine };
// Whether the tab bar shows under the table, which then ends 49 points higher.
enum class TabBarSpace { Shown, Hidden };

class PagedTable : public kit::RefreshTableHeaderDelegate,
                   public RefreshTableFootViewDelegate,
                   public std::enable_shared_from_this<PagedTable> {
public:
    // The page size of every paged list: a page of exactly this many items may have a next.
    static constexpr int kDefaultPageSize = 20;

    // What a page request was for: its number and the generation of the list it belongs to.
    using Page = PageSequence::Page;

    [[nodiscard]] static std::shared_ptr<PagedTable> create(
        kit::Rect frame, TableStyle style, SeparatorStyle separator);
    // A part around a table made elsewhere.
    [[nodiscard]] static std::shared_ptr<PagedTable> withTable(std::shared_ptr<kit::TableView> table);
    ~PagedTable() override;

    [[nodiscard]] const std::shared_ptr<kit::TableView>& tableView() const { return m_tableView; }

    // What a pull (the first page) and the footer (the next page) ask for. The standard
    // table of a screen runs the screen's reloadData and loadmoreData.
    void setReloadAction(std::function<void()> action) { m_reloadAction = std::move(action); }
    void setLoadMoreAction(std::function<void()> action) { m_loadMoreAction = std::move(action); }

    // Paging.
    [[nodiscard]] int pageSize() const { return m_pages.pageSize(); }
    void setPageSize(int size) { m_pages.setPageSize(size); }
    // Page 1 of a new generation: answers for pages asked before no longer count.
    [[nodiscard]] Page firstPage() { return m_pages.firstPage(); }
    // The page after the one last asked for, in the same generation.
    [[nodiscard]] Page nextPage() { return m_pages.nextPage(); }
    [[nodiscard]] Page currentPage() const { return m_pages.currentPage(); }
    [[nodiscard]] bool hasMorePages() const { return m_pages.hasMorePages(); }
    // The paging state, for whoever looks at the list.
    [[nodiscard]] const PageSequence& pages() const { return m_pages; }
    // A page was answered with count items (a failed answer counts 0); apply puts them into
    // the screen's list. The answers of the current generation are applied in page order
    // (PageSequence); as each is applied, the footer shows exactly when that page was full,
    // a running pull-to-refresh ends, and then apply runs. An answer of an older generation
    // is dropped: false, and apply never runs.
    bool didLoadPage(const Page& page, std::size_t count, std::function<void()> apply);

    // The load-more footer, kept while not installed.
    void addRefreshTableFootView();
    void removeRefreshTableFootView();
    [[nodiscard]] const std::shared_ptr<RefreshTableFootView>& refreshFootView() const { return m_refreshFootView; }

    // Pull-to-refresh.
    void addPullRefreshTableHeadView();
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    [[nodiscard]] bool isReloading() const { return m_reloading; }
    [[nodiscard]] const std::shared_ptr<kit::RefreshTableHeaderView>& refreshHeaderView() const
    {
        return m_refreshHeaderView;
    }

    // The table's scroll events, which its screen hands over.
    void scrollViewDidScroll(kit::ScrollView& scrollView);
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate);
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView);

    void refreshTableFootDidRefresh(RefreshTableFootView& view) override;
    void refreshTableHeaderDidTriggerRefresh(kit::RefreshTableHeaderView& view) override;
    [[nodiscard]] bool refreshTableHeaderDataSourceIsLoading(kit::RefreshTableHeaderView& view) override;
    [[nodiscard]] std::optional<double> refreshTableHeaderDataSourceLastUpdated(
        kit::RefreshTableHeaderView& view) override;

private:
    friend class kit::SharedFactory;
    explicit PagedTable(std::shared_ptr<kit::TableView> table);

    std::shared_ptr<kit::TableView> m_tableView;
    std::shared_ptr<kit::RefreshTableHeaderView> m_refreshHeaderView;
    std::shared_ptr<RefreshTableFootView> m_refreshFootView;
    std::function<void()> m_reloadAction;
    std::function<void()> m_loadMoreAction;
    bool m_reloading = false;
    PageSequence m_pages { kDefaultPageSize };
};

}
