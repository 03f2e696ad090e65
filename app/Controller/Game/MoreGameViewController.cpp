/*
 * Shows one video class as a paged table with two videos per row. reloadData and loadmoreData both
 * go through startRequest, which asks the class list endpoint for one page. The answer passes
 * through the paged table's didLoadPage, and only the closure given to it calls keepPage. keepPage
 * merges the page into m_videoObj and reloads the table. The row count, the cells and videoAt all
 * read that one merged list.
 */
#include "Controller/Game/MoreGameViewController.h"

#include "Common/RequestTool/Endpoints.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/BoutiqueVideoCell.h"

namespace zun {

namespace {

constexpr const char* kMoreGameCell = "Cell";
constexpr double kMoreGameRowHeight = 148;

}

std::shared_ptr<MoreGameViewController> MoreGameViewController::create()
{
    return kit::ViewController::make<MoreGameViewController>();
}

void MoreGameViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_class_name.value_or(""));
    addNavBarReturnButton();
    addTableView(TableStyle::Plain, SeparatorStyle::None, TabBarSpace::Hidden);
    addNavBarMessageButton();
    addPullRefreshTableHeadView();
    addMessageKVO();
    reloadData();
}

std::int32_t MoreGameViewController::currentPage() const
{
    // Gives 0 while the screen has no paged table.
    return pagedTable() ? pagedTable()->currentPage().number : 0;
}

void MoreGameViewController::reloadData()
{
    startRequest(pagedTable()->firstPage());
}

void MoreGameViewController::loadmoreData()
{
    startRequest(pagedTable()->nextPage());
}

void MoreGameViewController::startRequest(PagedTable::Page page)
{
    // The request holds only a weak reference, so a pending answer does not keep a closed screen
    // alive, and both closures stop quietly once it is gone.
    std::weak_ptr<MoreGameViewController> weak = self<MoreGameViewController>();
    request<VideoObject>(Endpoints::url(Endpoints::kListByClass,
                             { { "class_id", std::to_string(m_class_id) }, { "page", std::to_string(page.number) },
                                 { "limit", std::to_string(kPageSize) } }),
        std::nullopt, [weak, page](kit::Result<std::shared_ptr<VideoObject>> answer) {
            auto strong = weak.lock();
            if (!strong)
                return;
            std::shared_ptr<VideoObject> videos = answer ? *answer : nullptr;
            // A failed answer, or one without a body, counts as zero items for the paged table.
            std::size_t count = videos && videos->body ? videos->body->size() : 0;
            strong->pagedTable()->didLoadPage(page, count, [weak, page, videos] {
                if (auto screen = weak.lock())
                    screen->keepPage(page, videos);
            });
        });
}

void MoreGameViewController::keepPage(PagedTable::Page page, const std::shared_ptr<VideoObject>& videos)
{
    // An answer whose code is not 1 is dropped, so a failed refresh leaves the rows already shown
    // in place.
    if (!videos || videos->code != 1)
        return;
    PageSequence::keep(m_videoObj, videos, page.number);
    baseTableView()->reloadData();
}

std::shared_ptr<VideoItem> MoreGameViewController::videoAt(std::size_t index) const
{
    if (!m_videoObj || !m_videoObj->body || index >= m_videoObj->body->size())
        return nullptr;
    return (*m_videoObj->body)[index];
}

int MoreGameViewController::numberOfRowsInSection(kit::TableView&, int)
{
    std::size_t count = m_videoObj && m_videoObj->body ? m_videoObj->body->size() : 0;
    // Rows round up at two videos each. For example, 5 videos give (5 + 1) / 2 = 3 rows, and the
    // last row's right half asks videoAt for index 5, which returns null.
    return static_cast<int>((count + 1) / 2);
}

std::optional<double> MoreGameViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return kMoreGameRowHeight;
}

std::shared_ptr<kit::TableViewCell> MoreGameViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell
        = std::dynamic_pointer_cast<BoutiqueVideoCell>(tableView.dequeueReusableCellWithIdentifier(kMoreGameCell));
    if (!cell) {
        cell = BoutiqueVideoCell::create(kit::TableViewCellStyle::Default, kMoreGameCell);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    auto row = static_cast<std::size_t>(indexPath.row);
    cell->setLeftData(videoAt(2 * row));
    cell->setRightData(videoAt(2 * row + 1));
    return cell;
}

}
