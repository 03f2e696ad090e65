/*
 * Copies the recordings the user marked into the photo album. Each row gets a new switch whose tag
 * is its row number, and `selectAction` writes the switch into that record's `selectExport`.
 * `markAll` does the same for every record and redraws, so the switches are rebuilt from the
 * marks. `sureAction` collects the marked movie names and clears their marks. `exportNext` then
 * saves them one at a time: each completion bumps `m_next` and starts the next save, until
 * `finishExport` reports the first error, if any, and closes the screen.
 */
#include "Controller/Video/ExportVideoViewController.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/VideoManager/VideoManager.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/ExportCell.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/SavedPhotosAlbum.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Switch.h"

#include <filesystem>

namespace zun {

namespace {

constexpr const char* kExportCellIdentifier = "ExportCell";

// Only two album errors get their own text; every other domain or code falls back to the generic
// failure text.
std::string errorText(const kit::Error& error)
{
    if (error.domain == kit::SavedPhotosAlbum::kErrorDomain) {
        if (error.code == kit::SavedPhotosAlbum::NotEnoughSpace)
            return CustomTools::kFullDiskTip;
        if (error.code == kit::SavedPhotosAlbum::MissingFile)
            return "视频文件已丢失";
    }
    return "导出失败";
}

}

std::shared_ptr<ExportVideoViewController> ExportVideoViewController::create()
{
    return kit::ViewController::make<ExportVideoViewController>();
}

ExportVideoViewController::ExportVideoViewController()
    : m_dataList(std::make_shared<RecordList>())
{
}

void ExportVideoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const kit::Rect screen = kit::Screen::mainScreen().bounds();
    const double W = screen.width();
    const double H = screen.height();
    setNavigationBarTitle("导出视频到相册");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    auto me = self<ExportVideoViewController>();
    m_saveButton = CustomTools::allocButtonWithFrame({ W - 80, origin_Y() + 7.0, 40, 30 }, nullptr, nullptr, me,
        &ExportVideoViewController::sureAction, "保存", kit::Color::whiteColor(), 14);
    view()->addSubview(m_saveButton);

    // The table is shortened by the 44-point bottom bar so that its last row is not hidden under
    // the select buttons.
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    auto table = baseTableView();
    kit::Rect frame = table->frame();
    frame.size.height -= 44;
    table->setFrame(frame);

    m_bottom = kit::ImageView::create(CustomTools::getLocalImageWithName("sns_bottom_bg"));
    m_bottom->setFrame({ 0, H - 44, W, 44 });
    m_bottom->setUserInteractionEnabled(true);
    view()->addSubview(m_bottom);
    m_bottom->addSubview(CustomTools::allocButtonWithFrame({ 0, 0, W / 2, 44 }, nullptr, nullptr, me,
        &ExportVideoViewController::selectAllAction, "全选", kit::Color::black(), 17));
    auto line = kit::ImageView::create(ImageTools::imageLineWithColor(kit::Color::rgb255(231, 231, 231)));
    line->setFrame({ 160, 10, 1, 24 });
    m_bottom->addSubview(line);
    m_bottom->addSubview(CustomTools::allocButtonWithFrame({ W / 2, 0, W / 2, 44 }, nullptr, nullptr, me,
        &ExportVideoViewController::unselectallAction, "反选", kit::Color::black(), 17));
}

int ExportVideoViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return static_cast<int>(m_dataList->size());
}

std::optional<double> ExportVideoViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    return ExportCell::kRowHeight;
}

std::shared_ptr<kit::TableViewCell> ExportVideoViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // Reused cells keep their old accessory, but `setCellAccessorySwitchView` below always
    // replaces it with a fresh switch for this row.
    auto cell
        = std::dynamic_pointer_cast<ExportCell>(tableView.dequeueReusableCellWithIdentifier(kExportCellIdentifier));
    if (!cell) {
        cell = ExportCell::create(kit::TableViewCellStyle::Default, kExportCellIdentifier);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    // A row outside the list is returned as it was dequeued, so its text and switch may belong to
    // whatever row used the cell before.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(m_dataList->size()))
        return cell;
    cell->updateCellInfoWithItem(*(*m_dataList)[indexPath.row]);
    setCellAccessorySwitchView(*cell, indexPath.row);
    return cell;
}

// A new switch is made on every call, so its tag always matches the row it is shown in now;
// `selectAction` relies on that tag to find the record.
void ExportVideoViewController::setCellAccessorySwitchView(kit::TableViewCell& cell, int tag)
{
    auto toggle = kit::Switch::create();
    toggle->setTag(tag);
    if (tag >= 0 && tag < static_cast<int>(m_dataList->size()))
        toggle->setOn((*m_dataList)[tag]->selectExport != 0);
    toggle->addTarget(
        self<ExportVideoViewController>(), &ExportVideoViewController::selectAction, kit::ControlEvent::ValueChanged);
    cell.setAccessoryView(toggle);
}

void ExportVideoViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void ExportVideoViewController::selectAction(kit::Control& sender)
{
    auto* toggle = dynamic_cast<kit::Switch*>(&sender);
    int row = sender.tag();
    // A sender that is not a switch, or whose tag no longer points into the list, changes no mark.
    if (!toggle || row < 0 || row >= static_cast<int>(m_dataList->size()))
        return;
    (*m_dataList)[row]->selectExport = toggle->isOn() ? 1 : 0;
}

// Reloading is needed because each switch only reads its mark when its cell is built; without it
// the visible switches would keep their old state.
void ExportVideoViewController::markAll(std::int32_t mark)
{
    for (const auto& record : *m_dataList)
        record->selectExport = mark;
    if (auto table = baseTableView())
        table->reloadData();
}

void ExportVideoViewController::selectAllAction()
{
    markAll(1);
}

void ExportVideoViewController::unselectallAction()
{
    markAll(0);
}

void ExportVideoViewController::returnAction()
{
    // While an export runs, back is ignored; `finishExport` closes the screen instead.
    if (m_exporting)
        return;
    dismissViewControllerAnimated(true);
}

void ExportVideoViewController::sureAction()
{
    if (m_exporting)
        return;
    // The previous run's movies, errors and position are dropped, so `m_next` counts from the
    // first marked movie again.
    m_movies.clear();
    m_errors.clear();
    m_next = 0;
    for (const auto& record : *m_dataList) {
        if (record->selectExport != 1)
            continue;
        m_movies.push_back(record->path.value_or(std::string()));
        // Marks are cleared as soon as a movie is queued, before its copy has been attempted.
        record->selectExport = 0;
    }
    // With nothing marked, "保存" just closes the screen, with no progress shown.
    if (m_movies.empty()) {
        dismissViewControllerAnimated(true);
        return;
    }
    m_exporting = true;
    showProgress(0, 0);
    exportNext();
}

void ExportVideoViewController::exportNext()
{
    if (m_next >= m_movies.size()) {
        finishExport();
        return;
    }
    const std::string& name = m_movies[m_next];
    // An empty name gives an empty path rather than the video folder itself; what the album then
    // reports is left to `saveVideo`.
    std::filesystem::path movie
        = name.empty() ? std::filesystem::path() : std::filesystem::path(VideoManager::defaultVideoPath()) / name;
    // The copies keep the screen alive until the last has ended.
    auto keep = self<ExportVideoViewController>();
    kit::SavedPhotosAlbum::saveVideo(
        movie,
        [keep](kit::Result<std::filesystem::path> item) {
            // A failed save is recorded, but the loop still moves on to the next movie.
            if (!item)
                keep->m_errors.push_back(item.error());
            ++keep->m_next;
            keep->exportNext();
        },
        [keep](std::uint64_t copied, std::uint64_t total) { keep->showProgress(copied, total); });
}

void ExportVideoViewController::showProgress(std::uint64_t copied, std::uint64_t total)
{
    // The whole export's share: the movies done, and the part of the one under way.
    double current = total == 0 ? 0 : static_cast<double>(copied) / static_cast<double>(total);
    // Example: with 3 movies, `m_next` 1 and 50 of 100 units copied, this gives (1 + 0.5) × 100 /
    // 3 = 50%. `sureAction`'s first call with (0, 0) shows 0%.
    int percent
        = static_cast<int>((static_cast<double>(m_next) + current) * 100 / static_cast<double>(m_movies.size()));
    CustomTools::showWithStatus("正在导出 " + std::to_string(std::min(percent, 100)) + "%");
}

void ExportVideoViewController::finishExport()
{
    m_exporting = false;
    if (m_errors.empty())
        CustomTools::dismissSuccess(std::string("导出成功"));
    else
        CustomTools::dismissError(errorText(m_errors.front()));
    dismissViewControllerAnimated(true);
}

}
