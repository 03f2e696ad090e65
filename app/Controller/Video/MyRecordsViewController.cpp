/*
 * Manages the recordings stored on the device: lists them newest first, imports movies from the
 * photo library, opens the editor, renames titles in place, deletes rows and reports upload
 * results. The list is one shared vector, and the same object is handed to the export screen.
 * viewDidLoad reads and sorts the stored records once; after that, this screen's own inserts,
 * erases and title edits change the list and each change is written back through Zun_Application.
 * While visible, the controller is the uploader's delegate and tracks the recording being uploaded
 * by its time stamp so that row cannot be deleted. A background disk check marks rows whose movie
 * file is gone.
 */
#include "Controller/Video/MyRecordsViewController.h"

#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Common/UploadManager/UploaderManager.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/Record/RecordingSaver.h"
#include "Controller/Video/ExportVideoViewController.h"
#include "Controller/Video/VideoEditViewController.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/RecordVideoCell.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace zun {

namespace {

// All rows share one reuse identifier.
constexpr const char* kRecordCell = "RecordVideoCell";
constexpr const char* kRecordsSaveFailedText = "视频保存失败!";
constexpr const char* kUploadingText = "当前视频正在上传，不能删除";
constexpr const char* kSucceededText = "上传成功，等待审核中";
constexpr const char* kFailedText = "上传失败";
// The keyboard and the bar above it, which the edited title must stay above.
constexpr double kKeyboardHeight = 216;
constexpr double kKeyboardBarHeight = 44;

// The time stamp as a number for the newest-first order; a text that is none sorts last.
long long timeNumber(const RecordObject& record)
{
    // from_chars leaves value unchanged when no digits lead the text. So "123x" gives 123, while
    // "x" or a missing time gives 0, which sorts after every positive time.
    long long value = 0;
    if (record.time)
        std::from_chars(record.time->data(), record.time->data() + record.time->size(), value);
    return value;
}

}

std::shared_ptr<MyRecordsViewController> MyRecordsViewController::create()
{
    return kit::ViewController::make<MyRecordsViewController>();
}

// The list starts as an empty vector, so every method can dereference m_dataList without a null
// check.
MyRecordsViewController::MyRecordsViewController()
    : m_dataList(std::make_shared<RecordList>())
{
}

MyRecordsViewController::~MyRecordsViewController()
{
    // The picker belongs to the application and is shared; its delegate is cleared only while it
    // still points at this controller, so a screen that has taken it over keeps it.
    removeMessageKVO();
    const auto& picker = Zun_Application::sharedApplication().imagePicker();
    if (picker && picker->delegate().get() == static_cast<kit::ImagePickerControllerDelegate*>(this))
        picker->setDelegate({});
}

void MyRecordsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle("我的录制");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    auto me = self<MyRecordsViewController>();
    // Both buttons sit 7 points below origin_Y(), the import button 80 points from the right edge
    // and the export button 120 points from it.
    double barY = origin_Y() + 7.0;
    m_importButton = CustomTools::allocButtonWithImage(CustomTools::getLocalImageWithName("nav_import"), nullptr, me,
        &MyRecordsViewController::importAction, { screenWidth() - 80, barY });
    m_exportButton = CustomTools::allocButtonWithImage(CustomTools::getLocalImageWithName("nav_export"), nullptr, me,
        &MyRecordsViewController::exportAction, { screenWidth() - 120, barY });
    view()->addSubview(m_importButton);
    view()->addSubview(m_exportButton);
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    // importAction calls this again before presenting, so the shared picker points at this screen
    // each time it is shown.
    preparePicker();

    auto records = Zun_Application::sharedApplication().readRecords();
    // With nothing stored, the import tip is shown and the sort and upload check are skipped.
    if (records.empty()) {
        addImportVideoTip();
        return;
    }
    m_dataList->insert(m_dataList->end(), records.begin(), records.end());
    // Newest first by numeric time. The sort is stable, so records with equal times, including all
    // records whose time reads as 0, keep their stored order.
    std::stable_sort(m_dataList->begin(), m_dataList->end(),
        [](const auto& a, const auto& b) { return timeNumber(*a) > timeNumber(*b); });
    baseTableView()->reloadData();
    checkWhetherIsUploading();
}

void MyRecordsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Set on every appearance; viewWillDisappear gives the role up only if it is still held.
    UploaderManager::sharedInstance().setDelegate(
        std::static_pointer_cast<VideoUploadDelegate>(self<MyRecordsViewController>()));
    // Catches up on an upload that started or ended while another screen was the delegate.
    followUploader();
    if (auto table = baseTableView())
        table->reloadData();
    // The editor may have replaced a movie, or a movie gone missing meanwhile.
    findMissingMovies();
}

void MyRecordsViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // The editor may already have made itself the receiver; only this screen steps down.
    auto& uploader = UploaderManager::sharedInstance();
    if (uploader.delegate().get() == static_cast<VideoUploadDelegate*>(this))
        uploader.setDelegate(nullptr);
}

void MyRecordsViewController::preparePicker()
{
    auto& app = Zun_Application::sharedApplication();
    const auto& picker = app.imagePicker();
    if (!picker)
        return;
    picker->setDelegate(std::static_pointer_cast<kit::ImagePickerControllerDelegate>(self<MyRecordsViewController>()));
    // Only movies can be picked, at High quality when the app's HD setting is on and at 640x480
    // otherwise.
    picker->setMediaTypes({ kit::ImagePickerController::kMediaTypeMovie });
    picker->setVideoQuality(app.video_HD() ? kit::ImagePickerQuality::High : kit::ImagePickerQuality::Type640x480);
    picker->setSourceType(kit::ImagePickerSourceType::PhotoLibrary);
}

std::shared_ptr<RecordVideoCell> MyRecordsViewController::cellAtRow(int row) const
{
    auto table = baseTableView();
    // The table has one section, so the index path is section 0. The result is null when there is
    // no table or the table gives no RecordVideoCell for the row.
    return table ? std::dynamic_pointer_cast<RecordVideoCell>(table->cellForRowAtIndexPath({ 0, row })) : nullptr;
}

bool MyRecordsViewController::isMovieMissing(const RecordObject& record) const
{
    // A record without a path never counts as missing.
    return record.path && m_missingMovies.contains(*record.path);
}

void MyRecordsViewController::findMissingMovies()
{
    std::vector<std::string> names;
    for (const auto& record : *m_dataList)
        if (record->path)
            names.push_back(*record->path);
    // Looking at the disk is file work: it runs off the main thread, and the rows say
    // what it found when it comes back.
    std::weak_ptr<MyRecordsViewController> weak = self<MyRecordsViewController>();
    // The names are moved into the task and the controller is held only weakly. With the
    // error_code overload, a file that cannot be inspected counts as missing instead of throwing.
    kit::BackgroundQueue::async([weak, names = std::move(names)] {
        std::set<std::string> missing;
        std::error_code ec;
        for (const auto& name : names)
            if (!std::filesystem::is_regular_file(std::filesystem::path(VideoManager::defaultVideoPath()) / name, ec))
                missing.insert(name);
        kit::MainQueue::async([weak, missing = std::move(missing)] {
            auto strong = weak.lock();
            // The table is redrawn only when the set differs from the last result, so a repeated
            // check with the same outcome causes no redraw.
            if (!strong || strong->m_missingMovies == missing)
                return;
            strong->m_missingMovies = missing;
            if (auto table = strong->baseTableView())
                table->reloadData();
        });
    });
}

void MyRecordsViewController::addImportVideoTip()
{
    // Removing the old tip first keeps at most one tip label in the view.
    removeImportVideoTip();
    // The tip is 40 points narrower than the screen and 90 points tall, and is centred in the view
    // on the next lines.
    m_tip = CustomTools::allocLabelWithFrame({ 0, 0, screenWidth() - 40, 90 }, 1, 16, kTipText, kit::Color::black());
    kit::Rect bounds = view()->bounds();
    m_tip->setCenter({ bounds.midX(), bounds.midY() });
    view()->addSubview(m_tip);
}

void MyRecordsViewController::removeImportVideoTip()
{
    if (m_tip)
        m_tip->removeFromSuperview();
    m_tip.reset();
}

void MyRecordsViewController::checkWhetherIsUploading()
{
    // While an upload runs, a status of 1 is left alone.
    if (UploaderManager::sharedInstance().isUploading())
        return;
    for (const auto& record : *m_dataList) {
        // With no upload running, the first record still marked 1, the mark that blocks deletion,
        // is set back to 0 and stored; the break means any later such records keep their mark.
        if (record->status == 1) {
            record->status = 0;
            Zun_Application::sharedApplication().updateRecordData(*record);
            break;
        }
    }
}

int MyRecordsViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return static_cast<int>(m_dataList->size());
}

std::optional<double> MyRecordsViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath indexPath)
{
    // A row outside the list gets the landscape height.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(m_dataList->size()))
        return RecordVideoCell::kLandscapeRowHeight;
    return RecordVideoCell::rowHeight(*(*m_dataList)[indexPath.row]);
}

std::shared_ptr<kit::TableViewCell> MyRecordsViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<RecordVideoCell>(tableView.dequeueReusableCellWithIdentifier(kRecordCell));
    if (!cell) {
        cell = RecordVideoCell::create(kit::TableViewCellStyle::Default, kRecordCell);
        // Targets and the text field delegate are attached only when a cell is made, since a
        // reused cell already has them.
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        auto me = self<MyRecordsViewController>();
        cell->edit()->addTarget(me, &MyRecordsViewController::editVideoName, kit::ControlEvent::TouchUpInside);
        cell->upload()->addTarget(me, &MyRecordsViewController::beginUpload, kit::ControlEvent::TouchUpInside);
        cell->name()->setDelegate(std::static_pointer_cast<kit::TextFieldDelegate>(me));
    }
    const int row = indexPath.row;
    // The tags are set before the range check so the buttons and the field always carry the row
    // they show; the action handlers read the row back from these tags.
    cell->edit()->setTag(row);
    cell->upload()->setTag(row);
    cell->name()->setTag(row);
    if (row < 0 || row >= static_cast<int>(m_dataList->size()))
        return cell;
    const RecordObject& record = *(*m_dataList)[row];
    cell->updateCellInfoWithItem(record);
    cell->setMovieMissing(isMovieMissing(record));
    return cell;
}

std::optional<std::string> MyRecordsViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(
    kit::TableView&, kit::IndexPath)
{
    return std::string("删除");
}

void MyRecordsViewController::commitEditingStyle(
    kit::TableView&, kit::TableViewCellEditingStyle style, kit::IndexPath indexPath)
{
    if (style == kit::TableViewCellEditingStyle::Delete)
        deleteObjectAtIndex(indexPath.row);
}

void MyRecordsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(m_dataList->size()))
        return;
    m_selectedVideoObj = (*m_dataList)[indexPath.row];
    selectUploadVideoDes();
}

bool MyRecordsViewController::isDeleting() const
{
    auto table = baseTableView();
    // While a delete button is showing, upload and rename taps are ignored.
    return table && table->indexPathForDeleteConfirmation().has_value();
}

void MyRecordsViewController::beginUpload(kit::Control& sender)
{
    int row = sender.tag();
    if (row < 0 || row >= static_cast<int>(m_dataList->size()) || isDeleting())
        return;
    m_selectedVideoObj = (*m_dataList)[row];
    selectUploadVideoDes();
}

void MyRecordsViewController::selectUploadVideoDes()
{
    if (!m_selectedVideoObj)
        return;
    // The editor plays and cuts the movie; without the file there is nothing to open.
    if (isMovieMissing(*m_selectedVideoObj)) {
        CustomTools::showTipViewWithText(RecordVideoCell::kMissingMovieText);
        return;
    }
    auto editor = VideoEditViewController::create();
    editor->setRecordVideoObj(m_selectedVideoObj);
    editor->setHidesBottomBarWhenPushed(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void MyRecordsViewController::deleteObjectAtIndex(int index)
{
    // The edit is ended before the erase so the title save in textFieldDidEndEditing runs while
    // the field's tag still names this record. After the erase, the same index would name the next
    // record.
    if (auto cell = cellAtRow(index); cell && cell->name()->isFirstResponder())
        cell->name()->resignFirstResponder();
    if (index < 0 || index >= static_cast<int>(m_dataList->size()))
        return;
    auto record = (*m_dataList)[index];
    // The recording that the uploader sends is kept too, whatever its row says.
    if (record->status == 1 || (m_uploadingTime && record->time == m_uploadingTime)) {
        CustomTools::showTipViewWithText(kUploadingText);
        return;
    }
    // Removing a large movie takes a moment: the files go on a background queue.
    kit::BackgroundQueue::async([movie = record->path, thumb = record->thumbUrl] {
        VideoManager::deleteVideoWithName(movie);
        VideoManager::deleteVideoThumbWithName(thumb);
    });
    Zun_Application::sharedApplication().deleteRecordData(*record);
    m_dataList->erase(m_dataList->begin() + index);
    // Deleting the last row brings back the import tip.
    if (m_dataList->empty())
        addImportVideoTip();
    if (auto table = baseTableView()) {
        // The confirmation is hidden before the reload so it does not stay on a row that now holds
        // another record.
        table->hideDeleteConfirmation();
        table->reloadData();
    }
}

void MyRecordsViewController::returnAction()
{
    // Any open delete confirmation is closed before the screen leaves.
    if (auto table = baseTableView())
        table->hideDeleteConfirmation();
    BaseViewController::returnAction();
}

void MyRecordsViewController::importAction()
{
    preparePicker();
    if (const auto& picker = Zun_Application::sharedApplication().imagePicker())
        presentViewController(picker, true);
}

void MyRecordsViewController::didFinishPickingMediaWithInfo(
    kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info)
{
    // A non-movie result returns early, before the dismiss call below.
    if (info.mediaType != kit::ImagePickerController::kMediaTypeMovie)
        return;
    if (info.mediaURL)
        saveVideoWithPath(info.mediaURL->string());
    picker.dismissViewControllerAnimated(true);
}

void MyRecordsViewController::imagePickerControllerDidCancel(kit::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
}

void MyRecordsViewController::saveVideoWithPath(const std::string& path)
{
    CustomTools::showWithStatus(std::string());
    // The save keeps the screen alive: a movie moved into the store is always recorded.
    auto keep = self<MyRecordsViewController>();
    RecordingSaver::saveMovie(path, [keep](std::shared_ptr<RecordObject> record) {
        CustomTools::dismiss();
        if (!record) {
            CustomTools::showTipViewWithText(kRecordsSaveFailedText);
            return;
        }
        // The saved record's orientation is remembered in m_orientation.
        keep->m_orientation = record->orientation;
        keep->removeImportVideoTip();
        // Put at the front, matching the newest-first order of the list.
        keep->m_dataList->insert(keep->m_dataList->begin(), record);
        Zun_Application::sharedApplication().saveRecordData(*record);
        // Clears any missing mark left under the same path. A record without a path erases the
        // empty name.
        keep->m_missingMovies.erase(record->path.value_or(std::string()));
        if (auto table = keep->baseTableView())
            table->reloadData();
    });
}

void MyRecordsViewController::exportAction()
{
    auto exporter = ExportVideoViewController::create();
    exporter->setDataList(m_dataList);
    presentViewController(CustomNavigationController::create(exporter), true);
}

void MyRecordsViewController::editVideoName(kit::Control& sender)
{
    if (isDeleting())
        return;
    m_editIndex = sender.tag();
    auto cell = cellAtRow(m_editIndex);
    auto table = baseTableView();
    if (!cell || !table)
        return;
    auto& input = *cell->name();
    kit::Rect inView = input.convertRectTo(input.bounds(), view().get());
    // m_distance compares the field's bottom in view coordinates with the screen height. Example:
    // a bottom at 400 on a 568-point screen gives 400 + 216 + 44 − 568 = 92, so the table scrolls
    // 92 points up; a bottom at 300 gives a negative value and nothing scrolls.
    m_distance = inView.maxY() + kKeyboardHeight + kKeyboardBarHeight - kit::Screen::mainScreen().bounds().height();
    if (m_distance > 0) {
        kit::Point offset = table->contentOffset();
        table->setContentOffset({ offset.x, offset.y + m_distance }, true);
    }
    input.setEnabled(true);
    input.becomeFirstResponder();
}

void MyRecordsViewController::textFieldDidBeginEditing(kit::TextField&)
{
    auto table = baseTableView();
    if (m_tap || !table)
        return;
    // Only one tap recognizer exists at a time; scrollBack removes it and resets m_tap.
    m_tap = kit::TapGestureRecognizer::create(self<MyRecordsViewController>(), &MyRecordsViewController::tapOnTable);
    table->addGestureRecognizer(m_tap);
}

void MyRecordsViewController::scrollBack()
{
    // Undoes the scroll made in editVideoName by the same distance, then zeroes it so a second
    // call cannot scroll again.
    if (m_distance > 0) {
        if (auto table = baseTableView()) {
            kit::Point offset = table->contentOffset();
            table->setContentOffset({ offset.x, offset.y - m_distance }, true);
        }
    }
    m_distance = 0;
    if (m_tap) {
        if (auto table = baseTableView())
            table->removeGestureRecognizer(m_tap.get());
        m_tap.reset();
    }
}

bool MyRecordsViewController::textFieldShouldReturn(kit::TextField& textField)
{
    // Keeps the controller alive while the field resigns, since resigning calls back into
    // textFieldDidEndEditing.
    auto keep = self<MyRecordsViewController>();
    scrollBack();
    textField.resignFirstResponder();
    return true;
}

void MyRecordsViewController::tapOnTable()
{
    auto keep = self<MyRecordsViewController>();
    scrollBack();
    if (auto cell = cellAtRow(m_editIndex))
        cell->name()->resignFirstResponder();
}

void MyRecordsViewController::textFieldDidEndEditing(kit::TextField& textField)
{
    // Disabling the field leaves the edit button as the only way to rename.
    textField.setEnabled(false);
    updateVideoName(textField.text(), textField.tag());
}

void MyRecordsViewController::updateVideoName(const std::string& name, int index)
{
    if (index < 0 || index >= static_cast<int>(m_dataList->size()))
        return;
    auto& record = *(*m_dataList)[index];
    record.title = name;
    Zun_Application::sharedApplication().updateRecordData(record);
}

bool MyRecordsViewController::respondsTo(Callback callback) const
{
    // The controller takes every uploader callback except UploadStarted.
    return callback != Callback::UploadStarted;
}

// Records are matched by time stamp; a missing time or no match gives −1.
int MyRecordsViewController::indexOfTime(const std::optional<std::string>& time) const
{
    if (!time)
        return -1;
    for (std::size_t i = 0; i < m_dataList->size(); ++i)
        if ((*m_dataList)[i]->time == time)
            return static_cast<int>(i);
    return -1;
}

void MyRecordsViewController::followUploader()
{
    auto& uploader = UploaderManager::sharedInstance();
    // The time stamp is taken only while an upload runs and the uploader has its object.
    if (uploader.isUploading() && uploader.uploadObj()) {
        m_uploadingTime = uploader.uploadObj()->time;
    } else {
        // Ended or cancelled while another screen followed it.
        m_uploadingTime.reset();
    }
}

void MyRecordsViewController::uploadProgressUpdate(RecordObject& record, int)
{
    // The row shows no progress; the report only tells which recording is going up.
    m_uploadingTime = record.time;
}

void MyRecordsViewController::uploadEnded(RecordObject& record, std::int32_t status, const char* tipText)
{
    CustomTools::showTipViewWithText(tipText);
    // The uploader's record is written first; if the list holds a different object with the same
    // time, that object is written too, so the row shows the new status.
    UploaderManager::writeUploadEnd(record, status);
    // The row may hold another copy of the stored recording than the one the upload started
    // with (the list was opened again meanwhile).
    int index = indexOfTime(record.time);
    if (index >= 0 && (*m_dataList)[index].get() != &record)
        UploaderManager::writeUploadEnd(*(*m_dataList)[index], status);
    else if (index < 0)
        kit::log("recordings: the uploaded recording is not in the list");
    // Clearing the time lets the row be deleted again.
    m_uploadingTime.reset();
    if (auto table = baseTableView())
        table->reloadData();
}

void MyRecordsViewController::uploadSuccess(RecordObject& record)
{
    // Success writes status 2 through uploadEnded, and failure writes 0.
    uploadEnded(record, 2, kSucceededText);
}

void MyRecordsViewController::uploadFailure(RecordObject& record, const std::optional<kit::Error>&)
{
    uploadEnded(record, 0, kFailedText);
}

}
