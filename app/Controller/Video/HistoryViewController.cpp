/*
 * Shows the local watch history as a grouped table with at most two sections. loadHistory reads
 * the records once, from viewDidLoad, and puts each into the recent list or the older list by
 * comparing its last-watched time with that moment. On every data-source call, sections() builds
 * the list of non-empty sections and pairs each with a header view made in didCreate. Because
 * empty lists are left out, section 0 is the older list whenever nothing is recent. Each
 * appearance redraws the table without rereading the history, and selecting a row forwards a tap
 * to the cell's thumbnail view.
 */
#include "Controller/Video/HistoryViewController.h"

#include "Common/CustomTools.h"
#include "Common/Zun_Application.h"
#include "Model/Record/HistoryObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/VideoListCell.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <cstdint>

namespace zun {

namespace {

// Every row uses the same VideoListCell type, so one reuse identifier serves them all.
constexpr const char* kHistoryCell = "Cell";
// Used for the header view's frame and for heightForHeaderInSection, so the view and the space the
// table gives it agree.
constexpr double kHeaderHeight = 28;

// The strip is as wide as the main screen and white, and its title label sits 15 points from the
// left, 100 points wide and as tall as the strip.
std::shared_ptr<kit::View> sectionHeader(const std::string& title, const kit::Color& color)
{
    auto header = kit::View::create({ 0, 0, kit::Screen::mainScreen().bounds().width(), kHeaderHeight });
    header->setBackgroundColor(kit::Color::whiteColor());
    header->addSubview(CustomTools::allocLabelWithFrame({ 15, 0, 100, kHeaderHeight }, 0, 16, title, color));
    return header;
}

}

std::shared_ptr<HistoryViewController> HistoryViewController::create()
{
    return kit::ViewController::make<HistoryViewController>();
}

void HistoryViewController::didCreate()
{
    BaseViewController::didCreate();
    // The headers are made once here, and sections() hands out these same view objects on every
    // call.
    m_recentView = sectionHeader("今天", kit::Color::rgb255(154, 26, 17));
    m_oldView = sectionHeader("更早", kit::Color::white(135.0 / 255));
}

void HistoryViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("播放历史");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addTableView(TableStyle::Grouped, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    loadHistory();
}

void HistoryViewController::loadHistory()
{
    // The split uses the moment the screen loaded; the lists stay as read until it is
    // opened again.
    const double now = kit::Clock::current().now();
    for (auto& record : Zun_Application::sharedApplication().readHistory()) {
        // A time that is no number counts as 0, which is long ago.
        std::int64_t watched = record->lastTime ? kit::leadingInteger(*record->lastTime) : 0;
        // Worked example: with now at 100000 and a record at 20000, the gap of 80000 is under
        // 86400, so the record is recent. A record without lastTime gets 0 and a gap of 100000, so
        // it is older. Within each list the records keep the order readHistory gave them.
        if (now - static_cast<double>(watched) < kRecentSeconds)
            m_dataList1.push_back(std::move(record));
        else
            m_dataList2.push_back(std::move(record));
    }
}

void HistoryViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The reload is skipped while there is no table.
    if (auto table = baseTableView())
        table->reloadData();
}

// Rebuilt on every call; the records pointers point into this controller's member vectors.
// Example: with no recent records and three older ones, the result is one section at index 0
// holding the older list under the older header.
std::vector<HistoryViewController::Section> HistoryViewController::sections() const
{
    std::vector<Section> shown;
    if (!m_dataList1.empty())
        shown.push_back({ &m_dataList1, m_recentView });
    if (!m_dataList2.empty())
        shown.push_back({ &m_dataList2, m_oldView });
    return shown;
}

int HistoryViewController::numberOfSectionsInTableView(kit::TableView&)
{
    return static_cast<int>(sections().size());
}

int HistoryViewController::numberOfRowsInSection(kit::TableView&, int section)
{
    auto shown = sections();
    // A section index outside the shown sections gets zero rows instead of indexing past the
    // vector.
    if (section < 0 || static_cast<std::size_t>(section) >= shown.size())
        return 0;
    return static_cast<int>(shown[static_cast<std::size_t>(section)].records->size());
}

std::optional<double> HistoryViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return VideoListCell::kRowHeight;
}

std::optional<double> HistoryViewController::heightForHeaderInSection(kit::TableView&, int)
{
    return kHeaderHeight;
}

std::optional<double> HistoryViewController::heightForFooterInSection(kit::TableView&, int)
{
    return 0.01;
}

std::shared_ptr<kit::View> HistoryViewController::viewForHeaderInSection(kit::TableView&, int section)
{
    auto shown = sections();
    if (section < 0 || static_cast<std::size_t>(section) >= shown.size())
        return nullptr;
    return shown[static_cast<std::size_t>(section)].header;
}

std::shared_ptr<kit::TableViewCell> HistoryViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // A dequeued cell of another type casts to null, so a fresh VideoListCell is made instead.
    auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.dequeueReusableCellWithIdentifier(kHistoryCell));
    if (!cell) {
        cell = VideoListCell::create(kit::TableViewCellStyle::Default, kHistoryCell);
        cell->setBackgroundColor(kit::Color::whiteColor());
    }
    auto shown = sections();
    // Both indices are checked; for a path outside the lists the cell is returned with whatever it
    // last showed.
    if (indexPath.section >= 0 && static_cast<std::size_t>(indexPath.section) < shown.size()) {
        const auto& records = *shown[static_cast<std::size_t>(indexPath.section)].records;
        if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < records.size())
            cell->updateCellInfoWithItem(records[static_cast<std::size_t>(indexPath.row)]);
    }
    return cell;
}

void HistoryViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Holds a strong reference so this controller stays alive through the forwarded tap, which
    // opens another page.
    auto keep = self<HistoryViewController>();
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The thumbnail opens the page with the record as its entry, so a flower sent there
    // shows in this row on return.
    if (auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->gameVideo()->touchesEnded({}, nullptr);
}

}
