#pragma once
// The recordings library, "我的录制": the recordings stored on the phone, newest first,
// one RecordVideoCell each. A title is renamed in place, a row deleted with a swipe, a
// movie imported from the album as a new recording, the export screen opened to copy
// recordings into the album, and a recording opened in the editor. While the list is shown
// it is the uploader's receiver: the end of the upload sets the status of the recording the
// upload names (its row shows the running upload only by its button's title). The row is
// found by the recording's time, the key of the recordings table, so that two recordings
// marked as uploading never take each other's result. Each opening repairs one
// recording left marked as uploading by an upload that is no longer running.
//
// The user centre opens it, from its row and after a recording was saved.

#include "Common/UploadManager/VideoUploadDelegate.h"
#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/TextField.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {
class Button;
class GestureRecognizer;
class Label;
class TapGestureRecognizer;
}

namespace zun {

class RecordObject;
class RecordVideoCell;

class MyRecordsViewController : public BaseViewController,
                                public VideoUploadDelegate,
                                public kit::ImagePickerControllerDelegate,
                                public kit::TextFieldDelegate {
public:
    using RecordList = std::vector<std::shared_ptr<RecordObject>>;

    [[nodiscard]] static std::shared_ptr<MyRecordsViewController> create();
    ~MyRecordsViewController() override;

    static constexpr const char* kTipText = "当前没有视频哦！您可以去录制视频，或者使用右上角的导入功能导入相册视频。";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The rows, shared with the export screen (the same list, not a copy).
    [[nodiscard]] const std::shared_ptr<RecordList>& dataList() const { return m_dataList; }
    [[nodiscard]] const std::shared_ptr<RecordObject>& selectedVideoObj() const { return m_selectedVideoObj; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& tip() const { return m_tip; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& importButton() const { return m_importButton; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& exportButton() const { return m_exportButton; }
    // The row's cell while it is on screen.
    [[nodiscard]] std::shared_ptr<RecordVideoCell> cellAtRow(int row) const;
    // Whether the movie file of the recording was found missing.
    [[nodiscard]] bool isMovieMissing(const RecordObject& record) const;

    // Bar buttons and back.
    void importAction();
    void exportAction();
    void returnAction() override;
    // Row buttons, by the row number in their tag.
    void editVideoName(kit::Control& sender);
    void beginUpload(kit::Control& sender);

    void deleteObjectAtIndex(int index);
    void updateVideoName(const std::string& name, int index);
    // Stores the movie at the path as a new recording at the head of the list.
    void saveVideoWithPath(const std::string& path);
    void checkWhetherIsUploading();
    void selectUploadVideoDes();
    void addImportVideoTip();
    void removeImportVideoTip();

    // Table.
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    [[nodiscard]] bool answersCommitEditingStyle() const override { return true; }
    void commitEditingStyle(
        kit::TableView& tableView, kit::TableViewCellEditingStyle style, kit::IndexPath indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

    // The uploader's receiver: progress (which recording goes up), success and failure (the
    // start is the editor's).
    [[nodiscard]] bool respondsTo(Callback callback) const override;
    void uploadProgressUpdate(RecordObject& record, int percent) override;
    void uploadSuccess(RecordObject& record) override;
    void uploadFailure(RecordObject& record, const std::optional<kit::Error>& error) override;

    // The album picker.
    void didFinishPickingMediaWithInfo(
        kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(kit::ImagePickerController& picker) override;

    // The title inputs.
    void textFieldDidBeginEditing(kit::TextField& textField) override;
    bool textFieldShouldReturn(kit::TextField& textField) override;
    void textFieldDidEndEditing(kit::TextField& textField) override;

protected:
    friend class kit::ViewController;
    MyRecordsViewController();

private:
    void preparePicker();
    void tapOnTable();
    void scrollBack();
    [[nodiscard]] bool isDeleting() const;
    [[nodiscard]] int indexOfTime(const std::optional<std::string>& time) const;
    void followUploader();
    void uploadEnded(RecordObject& record, std::int32_t status, const char* tipText);
    void findMissingMovies();

    std::shared_ptr<RecordList> m_dataList;
    std::shared_ptr<RecordObject> m_selectedVideoObj;
    int m_editIndex = -1;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
    double m_distance = 0;
    std::int32_t m_orientation = 0;
    std::shared_ptr<kit::Label> m_tip;
    std::shared_ptr<kit::Button> m_importButton;
    std::shared_ptr<kit::Button> m_exportButton;
    // The recording being uploaded, by its time.
    std::optional<std::string> m_uploadingTime;
    // The movie names found missing by the last look at the store.
    std::set<std::string> m_missingMovies;
};

}
