/*
 * Shows three game rankings picked on a segment strip, each kept in its own Ranking slot with a
 * list and a PageSequence, so a loaded ranking is redrawn without asking again. A request records
 * the ranking number and page it asked for. The answer's item count goes to that ranking's
 * PageSequence through didLoadPage, whose callback runs keepPage to store the games under the same
 * ranking. Only when that ranking is still the one shown do the footer and table refresh. Rows
 * read from the shown ranking's list, and a tapped row pushes the game's store screen.
 */
#include "Controller/Game/TopGameViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Model/Game/HotGameObject.h"
#include "View/Cell/MyGameListCell.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/ui/NavigationController.h"

namespace zun {

namespace {

constexpr const char* kTopGameCell = "Cell";
constexpr double kTopGameRowHeight = 75;
// The table is moved down and shortened by this height so that the segment strip above it stays
// uncovered.
constexpr double kTabStripHeight = 43;

}

std::shared_ptr<TopGameViewController> TopGameViewController::create()
{
    return kit::ViewController::make<TopGameViewController>();
}

void TopGameViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("热门游戏榜");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    // The strip selects its first ranking at once, which asks for it before the table
    // exists; the answer then fills the table.
    m_segment = addSegmentSelectedControlWithItems(
        { "热门下载榜", "最火游戏榜", "最新游戏榜" }, &TopGameViewController::selectedSegmentAction);
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    auto table = baseTableView();
    kit::Rect frame = table->frame();
    // With a table frame of height 600 at y 64, this gives y 107 and height 557, so the table's
    // bottom edge stays where it was.
    table->setFrame({ frame.x(), frame.y() + kTabStripHeight, frame.width(), frame.height() - kTabStripHeight });
    addPullRefreshTableHeadView();
}

// Maps ranking 1 to 3 onto array slots 0 to 2 (type 3 is m_rankings[2]); 0, 4 or any other number
// gives null, which every caller checks.
TopGameViewController::Ranking* TopGameViewController::ranking(std::int32_t type)
{
    return type >= 1 && type <= 3 ? &m_rankings[static_cast<std::size_t>(type - 1)] : nullptr;
}

const TopGameViewController::Ranking* TopGameViewController::ranking(std::int32_t type) const
{
    return type >= 1 && type <= 3 ? &m_rankings[static_cast<std::size_t>(type - 1)] : nullptr;
}

std::shared_ptr<HotGameObject> TopGameViewController::listOf(std::int32_t type) const
{
    const auto* shown = ranking(type);
    return shown ? shown->list : nullptr;
}

std::int32_t TopGameViewController::pageOf(std::int32_t type) const
{
    const auto* shown = ranking(type);
    // An unknown ranking reports page 0 rather than failing.
    return shown ? shown->pages.currentPage().number : 0;
}

const PageSequence* TopGameViewController::pagesOf(std::int32_t type) const
{
    const auto* shown = ranking(type);
    return shown ? &shown->pages : nullptr;
}

bool TopGameViewController::haveMoreOf(std::int32_t type) const
{
    const auto* shown = ranking(type);
    return shown && shown->pages.hasMorePages();
}

// The load-more footer is only offered while the ranking's PageSequence says more pages remain.
void TopGameViewController::showFooterOf(const Ranking& shown)
{
    if (shown.pages.hasMorePages())
        addRefreshTableFootView();
    else
        removeRefreshTableFootView();
}

void TopGameViewController::selectedSegmentAction(kit::Control& sender)
{
    auto* strip = dynamic_cast<kit::SegmentedControl*>(&sender);
    if (!strip)
        return;
    // Segment index 0 to 2 becomes ranking 1 to 3, so the third segment selects ranking 3.
    m_gameType = strip->selectedSegmentIndex() + 1;
    auto* shown = ranking(m_gameType);
    if (!shown)
        return;
    // A ranking never loaded starts at its first page and asks; one already loaded only has its
    // footer set to match its own pages.
    if (!shown->list) {
        (void)shown->pages.firstPage();
        startRequest();
    } else {
        showFooterOf(*shown);
    }
    // The table is reloaded in both cases so the rows switch at once; a ranking still waiting for
    // its first answer shows no rows.
    if (auto table = baseTableView())
        table->reloadData();
}

void TopGameViewController::reloadData()
{
    // Pull-to-refresh resets only the shown ranking to its first page; the other rankings keep
    // their lists.
    if (auto* shown = ranking(m_gameType)) {
        (void)shown->pages.firstPage();
        startRequest();
    }
}

void TopGameViewController::loadmoreData()
{
    // Load-more advances the shown ranking's page, and startRequest then asks for that page.
    if (auto* shown = ranking(m_gameType)) {
        (void)shown->pages.nextPage();
        startRequest();
    }
}

void TopGameViewController::startRequest()
{
    auto* asked = ranking(m_gameType);
    if (!asked)
        return;
    // Ranking and page are copied now, so an answer arriving after the user switches segments is
    // still filed under the ranking that asked.
    const std::int32_t type = m_gameType;
    const auto page = asked->pages.currentPage();
    // The callback holds the screen weakly, so an answer after the screen is gone is ignored.
    std::weak_ptr<TopGameViewController> weak = self<TopGameViewController>();
    request<HotGameObject>(Endpoints::url(Endpoints::kHotRankingGames,
                               { { "type", std::to_string(type) }, { "page", std::to_string(page.number) },
                                   { "limit", std::to_string(kPageSize) } }),
        std::nullopt, [weak, type, page](kit::Result<std::shared_ptr<HotGameObject>> answer) {
            auto strong = weak.lock();
            if (!strong)
                return;
            // The answer belongs to the ranking it was asked for, whatever is shown now.
            auto* filed = strong->ranking(type);
            if (!filed)
                return;
            // A failed request or a missing body counts as zero items for didLoadPage.
            std::shared_ptr<HotGameObject> games = answer ? *answer : nullptr;
            std::size_t count = games && games->body ? games->body->size() : 0;
            // The callback locks the screen again instead of keeping a strong reference, so it
            // never keeps a closed screen alive.
            filed->pages.didLoadPage(page, count, [weak, type, page, games] {
                if (auto screen = weak.lock())
                    screen->keepPage(type, page, games);
            });
        });
}

void TopGameViewController::keepPage(
    std::int32_t type, PageSequence::Page page, const std::shared_ptr<HotGameObject>& games)
{
    auto* filed = ranking(type);
    if (!filed)
        return;
    // Only an answer with code 1 is stored; a failed page leaves the list as it was, though a
    // shown ranking is still redrawn.
    if (games && games->code == 1)
        PageSequence::keep(filed->list, games, page.number);
    // An answer for a ranking not on screen is stored quietly; the footer and table belong to the
    // shown ranking only.
    if (type != m_gameType)
        return;
    showFooterOf(*filed);
    if (auto table = baseTableView())
        table->reloadData();
}

std::shared_ptr<GameItem> TopGameViewController::gameAt(std::size_t row) const
{
    auto list = listOf(m_gameType);
    // A row outside the list, or a list not yet loaded, gives null instead of reading out of
    // range.
    if (!list || !list->body || row >= list->body->size())
        return nullptr;
    return (*list->body)[row];
}

int TopGameViewController::numberOfRowsInSection(kit::TableView&, int)
{
    auto list = listOf(m_gameType);
    return list && list->body ? static_cast<int>(list->body->size()) : 0;
}

std::optional<double> TopGameViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return kTopGameRowHeight;
}

std::shared_ptr<kit::TableViewCell> TopGameViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // A cell is reused when one is free; the accessory image is set only when a new cell is made,
    // since a reused cell already has it.
    auto cell = std::dynamic_pointer_cast<MyGameListCell>(tableView.dequeueReusableCellWithIdentifier(kTopGameCell));
    if (!cell) {
        cell = MyGameListCell::create(kit::TableViewCellStyle::Default, kTopGameCell);
        CellAccessoryTools::setAccessoryViewWithImageName(*cell, "accessory");
    }
    cell->updateCellWithGameItem(gameAt(static_cast<std::size_t>(indexPath.row)));
    return cell;
}

void TopGameViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // The row is deselected first, so it does not stay highlighted when nothing is pushed.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto game = gameAt(static_cast<std::size_t>(indexPath.row));
    auto navigation = navigationController();
    // Without a game for the row or a navigation controller, the tap does nothing more.
    if (!game || !navigation)
        return;
    auto page = GameStoreViewController::create();
    page->setGame(game);
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

}
