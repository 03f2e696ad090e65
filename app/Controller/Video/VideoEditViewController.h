#pragma once
// The editor of one local recording before it goes to the server: it plays the recording in
// the app's player in trim mode, shows the file's size and two hints, and drives the upload.
// The upload button checks the length and that no other upload runs, offers to cut the
// recording to the range chosen on the player's range slider, then opens the upload form.
// Back from a completed form, the editor starts the upload, shows its progress and lets the
// user cancel it; it is the uploader's receiver while it is shown.
//
// A cut copies the recording's streams (nothing is encoded again) from exactly the chosen
// start to the chosen end, under a spinning indicator with "视频编辑中..." and no percentage.
// It never loses the recording: the kept range is exported into a new file beside it,
// which then replaces the movie in one rename; only after that are the record's duration,
// size and thumbnail taken from the new file. A failed or cancelled cut leaves the movie
// and its record as they were.
//
// The recordings list opens it with setRecordVideoObj; without a record it shows only its
// bar.

#include "Common/UploadManager/VideoUploadDelegate.h"
#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/AlertView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Button;
class ExportSession;
class Label;
class ProgressBar;
class View;
}

namespace zun {

class RecordObject;
class ZunMoviePlayerController;

class VideoEditViewController : public BaseViewController, public VideoUploadDelegate, public kit::AlertViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<VideoEditViewController> create();
    ~VideoEditViewController() override;

    static constexpr int kCutAlertTag = 296;
    static constexpr int kCancelAlertTag = 598;
    // The shortest upload, in seconds.
    static constexpr double kMinimumUploadSeconds = 30;
    static constexpr const char* kTooShortText = "上传视频时长必须不小于30秒，谢谢!";
    static constexpr const char* kUploadRunningText = "暂不支持多个视频同时上传！";
    static constexpr const char* kCutQuestion = "确定编辑视频并保存上传么？";
    static constexpr const char* kCancelQuestion = "确定取消上传么？";
    static constexpr const char* kCuttingText = "视频编辑中...";
    static constexpr const char* kCutDoneText = "视频编辑并保存成功";
    static constexpr const char* kCutFailedText = "编辑失败";
    static constexpr const char* kBadMovieText = "视频错误";
    static constexpr const char* kUploadedText = "上传成功，等待审核中";
    static constexpr const char* kUploadFailedText = "上传失败";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    [[nodiscard]] bool prefersStatusBarHidden() const override;
    // No swipe goes back from the editor: a right swipe would compete with the trim slider.
    [[nodiscard]] bool takesSwipeBackGesture() const override { return false; }
    // Stops the player and drops it, then goes back.
    void returnAction() override;
    // The editor's own title label on the bar, made on the first call.
    void setNavigationBarTitle(const std::string& title);

    // The recording to play, cut and upload; the recordings list hands over its own
    // record, so that the list shows what the editor changes.
    [[nodiscard]] const std::shared_ptr<RecordObject>& recordVideoObj() const { return m_recordVideoObj; }
    void setRecordVideoObj(std::shared_ptr<RecordObject> record) { m_recordVideoObj = std::move(record); }

    [[nodiscard]] const std::shared_ptr<kit::Button>& upload() const { return m_upload; }
    [[nodiscard]] const std::shared_ptr<kit::ProgressBar>& progress() const { return m_progress; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& uploadedSize() const { return m_uploadedSize; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& uploadProgress() const { return m_uploadProgress; }
    [[nodiscard]] const std::shared_ptr<ZunMoviePlayerController>& moviePlayer() const { return m_moviePlayer; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    [[nodiscard]] const std::string& videoPath() const { return m_videoPath; }
    // The export of a running cut; none otherwise.
    [[nodiscard]] const std::shared_ptr<kit::ExportSession>& cutSession() const { return m_cutSession; }

    // The file name of a cut made at the time (seconds since 1970): the date and time
    // with no character that a file system refuses.
    [[nodiscard]] static std::string cutFileName(double now);

    // Building.
    void addMPMoviePlayerView();
    void addVideoInfoDes();
    void addVideoUploadButton();
    void addUploadProgressView();
    void removeUploadProgressView();
    void updateProgressView(std::uint32_t percent);
    void removeSwipGestureReg();

    // The upload button, in its two states.
    void videoUploadAction();
    void cancelUploadVideo();
    void cancelVideoUpload();
    void updateUploadButtonToCancelUploadButton();
    void updateUploadButtonToUploadButton();
    // Opens the upload form with the record.
    void setUploadInfo();
    void beginUploadVideoObj();

    // Cuts the recording to the player's range; the new file replaces the movie.
    void editVideo();
    // Takes the finished cut at the path as the recording's movie.
    void saveEditVideoWithPath(const std::string& path);

    // The two questions: cut, and cancel the upload.
    void clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;

    // The uploader's receiver. Each report is written into the record it names, which may
    // be another recording than the one shown (its upload went on while the user went back
    // and opened this one); the controls follow only the shown recording's upload.
    void uploadStarted(RecordObject& record) override;
    void uploadProgressUpdate(RecordObject& record, int percent) override;
    void uploadSuccess(RecordObject& record) override;
    void uploadFailure(RecordObject& record, const std::optional<kit::Error>& error) override;

protected:
    friend class kit::ViewController;
    VideoEditViewController() = default;

private:
    void cutMovie(double startSeconds, double lengthSeconds);
    void cutEnded(const std::string& output);
    void cutFailed(const std::string& output, const std::optional<kit::Error>& error);
    // The upload of the record ended or was cancelled: the record back to local (0) or
    // uploaded (2), without the form's values, written back; the controls go back to upload
    // when it is the recording shown.
    void uploadEnded(RecordObject& record, std::int32_t status);
    // Whether the record is the recording this editor shows: the same record, or the same
    // stored row read again.
    [[nodiscard]] bool shows(const RecordObject& record) const;
    void writeRecord();

    std::shared_ptr<kit::Button> m_upload;
    std::shared_ptr<kit::ProgressBar> m_progress;
    std::shared_ptr<kit::Label> m_uploadedSize;
    std::shared_ptr<kit::Label> m_uploadProgress;
    std::shared_ptr<ZunMoviePlayerController> m_moviePlayer;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::string m_videoPath;
    std::shared_ptr<RecordObject> m_recordVideoObj;
    std::shared_ptr<kit::View> m_infoView;
    std::shared_ptr<kit::ExportSession> m_cutSession;
    // From the cut's start until its end, whatever the way it ends.
    bool m_cutting = false;
};

}
