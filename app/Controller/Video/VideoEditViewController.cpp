/*
 * Plays one stored recording, shows its size with two hints, and drives both its upload and the
 * cutting of its movie. The upload button runs videoUploadAction behind the login check. It
 * refuses short movies and a second upload, asks before cutting an edited movie, and otherwise
 * pushes the upload form with the same record. When the form returns completed, viewWillAppear
 * starts the upload, and the uploader's callbacks change the button and progress bar only for a
 * recording that shows() matches. A confirmed cut composes and exports off the main thread,
 * renames the result over the movie, updates the record, rebuilds the player and opens the form.
 */
#include "Controller/Video/VideoEditViewController.h"

#include "Category/DateTools.h"
#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Common/UploadManager/UploaderManager.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Video/SetVideoUploadInfoViewController.h"
#include "Model/Record/RecordObject.h"
#include "View/Player/ZunMoviePlayerController.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/media/Asset.h"
#include "kit/media/ExportSession.h"
#include "kit/media/MutableComposition.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zun {

namespace {

// Used for the upload button, the progress bar and both progress labels.
const kit::Color kThemeColor = kit::Color::rgb255(154, 26, 17);
// Filled by addVideoInfoDes with the size in MB and the screen's width and height.
constexpr const char* kSizeFormat = "大小:%.f MB    分辨率:%.fx%.f";
constexpr const char* kUploadHint
    = "视频上传前会经过压缩处理，源文件不会被删除，根据网络情况不同，上传所需的时间也不同，上传会在后台进行，"
      "不会影响你的其他操作，你可以随时查看上传进度或者取消上传";
constexpr const char* kEditHint
    = "提示:"
      "你可以通过视频下方的视频编辑按钮来对视频进行编辑从而选出您最喜欢的部分视频进行上传，左侧按钮可以切割（删除）"
      "视频头，右侧按钮可以切割（删除）视频尾。视频编辑后会替换原来的源文件";

// snprintf cuts text longer than 255 bytes short instead of overflowing the buffer.
template<typename... Args> std::string format(const char* pattern, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

bool filled(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

double megabytes(std::int64_t bytes)
{
    // Binary megabytes: 5242880 bytes give 5.0.
    return static_cast<double>(bytes) / 1024 / 1024;
}

// What a finished cut gives the record, read from the new file before it replaces the movie.
struct CutResult {
    // False when the rename failed; the main thread then treats the whole cut as failed.
    bool replaced = false;
    double duration = 0;
    std::int64_t length = 0;
};

}

std::shared_ptr<VideoEditViewController> VideoEditViewController::create()
{
    return kit::ViewController::make<VideoEditViewController>();
}

VideoEditViewController::~VideoEditViewController()
{
    // Pairs with addMessageKVO in viewDidLoad.
    removeMessageKVO();
}

std::string VideoEditViewController::cutFileName(double now)
{
    // Named by the current time to the second, so two cuts within the same second get the same
    // name.
    return DateTools::stringWithFormat(now, "yyyy-MM-dd_HH-mm-ss") + ".mov";
}

void VideoEditViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    // The record must be set before the view loads; without one, the screen keeps only its bar
    // buttons.
    if (!m_recordVideoObj)
        return;
    // The record stores only the movie's name. VideoManager turns it into the full path used for
    // playback, cutting and replacement.
    m_videoPath = VideoManager::getVideoPathWithName(m_recordVideoObj->path.value_or(""));
    setNavigationBarTitle(m_recordVideoObj->title.value_or(""));
    addMPMoviePlayerView();
    addVideoInfoDes();
    addVideoUploadButton();
}

void VideoEditViewController::setNavigationBarTitle(const std::string& title)
{
    // The label is made once, on the bar's background image when there is one; later calls only
    // change its text.
    if (!m_titleLabel) {
        double width = screenBounds().width();
        m_titleLabel = kit::Label::create({ 40, static_cast<double>(origin_Y()), width - 80, 44 });
        m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
        m_titleLabel->setTextColor(kit::Color::whiteColor());
        m_titleLabel->setFont(kit::Font::boldSystemFont(18));
        m_titleLabel->setNumberOfLines(1);
        m_titleLabel->setBackgroundColor(kit::Color::clear());
        if (auto bar = navBarBgImgView())
            bar->addSubview(m_titleLabel);
        else
            view()->addSubview(m_titleLabel);
    }
    m_titleLabel->setText(title);
}

void VideoEditViewController::addMPMoviePlayerView()
{
    // Also called after a cut: the old player is stopped and removed, so only one player plays the
    // replaced file.
    if (m_moviePlayer) {
        m_moviePlayer->stop();
        m_moviePlayer->view()->removeFromSuperview();
        m_moviePlayer.reset();
    }
    if (!m_recordVideoObj)
        return;
    // 240 high, directly under the 44-point bar.
    kit::Rect frame { 0, origin_Y() + 44.0, screenBounds().width(), 240 };
    m_moviePlayer = ZunMoviePlayerController::create(frame, view());
    view()->addSubview(m_moviePlayer->view());
    m_moviePlayer->setContentURL("file://" + m_videoPath, 1);
    m_moviePlayer->setOrientation(m_recordVideoObj->orientation);
    m_moviePlayer->play();
}

void VideoEditViewController::addVideoInfoDes()
{
    if (m_infoView)
        m_infoView->removeFromSuperview();
    kit::Rect bounds = screenBounds();
    // Under the player with a 10-point gap; with no player, at a position computed from the bar
    // instead.
    double top = m_moviePlayer ? m_moviePlayer->view()->frame().maxY() + 10 : origin_Y() + 44.0 + 250;
    double width = bounds.width() - 20;
    m_infoView = kit::View::create({ 10, top, width, 140 });
    m_infoView->setBackgroundColor(kit::Color::clear());
    auto grey = kit::Color::white(0.5);
    std::string size = format(
        kSizeFormat, megabytes(m_recordVideoObj ? m_recordVideoObj->length : 0), bounds.width(), bounds.height());
    m_infoView->addSubview(CustomTools::allocLabelWithFrame({ 0, 0, width, 20 }, 0, 14, size, grey));
    // Each note is 60 points high, or as high as its lines where the font's lines need more
    // (four lines of 12 points do on a narrow screen), so that neither loses its last line;
    // the second stands under the first.
    double y = 20;
    for (const char* note : { kUploadHint, kEditHint }) {
        auto label = CustomTools::allocLabelWithFrame({ 0, y, width, 60 }, 0, 12, note, grey);
        double height = std::max(60.0, label->sizeThatFits({ width, 0 }).height);
        label->setFrame({ 0, y, width, height });
        m_infoView->addSubview(label);
        y += height;
    }
    // The final height is what the notes used: at least 20 + 60 + 60 = 140.
    m_infoView->setFrame({ 10, top, width, y });
    view()->addSubview(m_infoView);
}

void VideoEditViewController::addVideoUploadButton()
{
    // Made once; a later call keeps the existing button and its current target.
    if (m_upload)
        return;
    double width = screenBounds().width();
    m_upload = CustomTools::allocButtonWithFrame({ 0, view()->bounds().height() - 40, width, 40 }, nullptr, nullptr,
        self<VideoEditViewController>(), &VideoEditViewController::videoUploadAction, "开始上传",
        kit::Color::whiteColor(), 17);
    m_upload->setBackgroundColor(kThemeColor);
    view()->addSubview(m_upload);
}

void VideoEditViewController::addUploadProgressView()
{
    // Needs the upload button, because the bar sits 30 points above it and the two labels 30 above
    // the bar. Made once.
    if (m_progress || !m_upload)
        return;
    double width = screenBounds().width();
    m_progress = kit::ProgressBar::create({ 20, m_upload->frame().minY() - 30, width - 40, 16 });
    m_progress->setProgress(0);
    m_progress->setProgressTintColor(kThemeColor);
    m_progress->setBorderColor(kThemeColor);
    m_progress->setBorderWidth(1);
    view()->addSubview(m_progress);
    kit::Rect bar = m_progress->frame();
    m_uploadedSize = CustomTools::allocLabelWithFrame({ bar.minX(), bar.minY() - 30, 200, 20 }, 0, 14, "", kThemeColor);
    view()->addSubview(m_uploadedSize);
    m_uploadProgress = CustomTools::allocLabelWithFrame(
        { width - 120, m_uploadedSize->frame().minY(), 100, 20 }, 2, 14, "", kThemeColor);
    view()->addSubview(m_uploadProgress);
}

void VideoEditViewController::removeUploadProgressView()
{
    for (const auto& view :
        { std::static_pointer_cast<kit::View>(m_progress), std::static_pointer_cast<kit::View>(m_uploadedSize),
            std::static_pointer_cast<kit::View>(m_uploadProgress) })
        if (view)
            view->removeFromSuperview();
    m_progress.reset();
    m_uploadedSize.reset();
    m_uploadProgress.reset();
}

// For 40 percent of a 52428800-byte movie, the total is 50.00. The bar goes to 0.4 and the labels
// read "20.00M/50.00M" and "40％".
void VideoEditViewController::updateProgressView(std::uint32_t percent)
{
    if (!m_progress || !m_recordVideoObj)
        return;
    m_progress->setProgress(static_cast<float>(percent) / 100, true);
    m_uploadProgress->setText(format("%d％", static_cast<int>(percent)));
    double total = megabytes(m_recordVideoObj->length);
    m_uploadedSize->setText(format("%.2fM/%.2fM", percent / 100.0 * total, total));
}

void VideoEditViewController::removeSwipGestureReg()
{
    // Removes every swipe recognizer on the view, each time the screen appears.
    view()->removeGestureRecognizers(kit::GestureKind::Swipe);
}

void VideoEditViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    removeSwipGestureReg();
    if (m_moviePlayer)
        m_moviePlayer->beginGenerateDeviceOritation();
    auto& uploader = UploaderManager::sharedInstance();
    // Each appearance makes this screen the uploader's receiver again, taking over from the list.
    uploader.setDelegate(std::static_pointer_cast<VideoUploadDelegate>(self<VideoEditViewController>()));
    if (!m_recordVideoObj)
        return;
    // Status 1 marks the recording as uploading, so the button becomes the cancel button and the
    // progress bar shows again.
    if (m_recordVideoObj->status == 1) {
        updateUploadButtonToCancelUploadButton();
        addUploadProgressView();
        // The uploader's percent is this recording's only while it sends this recording.
        bool sendsThis = uploader.uploadObj() && shows(*uploader.uploadObj());
        updateProgressView(sendsThis ? uploader.uploadProgress() : 0);
    } else if (filled(m_recordVideoObj->gameName) && filled(m_recordVideoObj->tag)
        && filled(m_recordVideoObj->descripe)) {
        // Back from a completed form: the upload starts by itself.
        setNavigationBarTitle(m_recordVideoObj->title.value_or(""));
        std::weak_ptr<VideoEditViewController> weak = self<VideoEditViewController>();
        // Started on a later turn of the main queue, after the appearance; the weak pointer stops
        // a screen that is already gone from starting it.
        kit::MainQueue::async([weak] {
            if (auto strong = weak.lock())
                strong->beginUploadVideoObj();
        });
    }
}

void VideoEditViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (m_moviePlayer)
        m_moviePlayer->endGenerateDeviceOritation();
    // The list below may already have made itself the receiver; only this screen steps down.
    auto& uploader = UploaderManager::sharedInstance();
    // Compared by address, as the VideoUploadDelegate base.
    if (uploader.delegate().get() == static_cast<VideoUploadDelegate*>(this))
        uploader.setDelegate(nullptr);
}

bool VideoEditViewController::prefersStatusBarHidden() const
{
    // Hides the status bar only while the player is full screen.
    return m_moviePlayer && m_moviePlayer->isfullScreen();
}

void VideoEditViewController::returnAction()
{
    auto keep = self<VideoEditViewController>();
    // The player is stopped first, so playback ends with the screen.
    if (m_moviePlayer) {
        m_moviePlayer->stop();
        m_moviePlayer->view()->removeFromSuperview();
        m_moviePlayer.reset();
    }
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void VideoEditViewController::videoUploadAction()
{
    std::weak_ptr<VideoEditViewController> weak = self<VideoEditViewController>();
    // The block may run only after a login screen, so it holds the screen weakly and does nothing
    // once the screen is gone.
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong || !strong->m_recordVideoObj)
            return;
        bool edited = strong->m_moviePlayer && strong->m_moviePlayer->isVideoEdited();
        // An edited movie is judged by the length it will have after the cut; an unedited one by
        // the stored duration.
        double length = edited ? strong->m_moviePlayer->getEditedVideoDuration() : strong->m_recordVideoObj->duration;
        // Checks run in order: too short, then another upload running, then an edited movie asks
        // before cutting. Only an unedited movie that is long enough goes straight to the form.
        if (length < kMinimumUploadSeconds) {
            CustomTools::showTipViewWithText(kTooShortText);
            return;
        }
        if (UploaderManager::sharedInstance().isUploading()) {
            CustomTools::showTipViewWithText(kUploadRunningText);
            return;
        }
        if (edited) {
            auto alert = kit::AlertView::create(kCutQuestion, std::nullopt,
                std::static_pointer_cast<kit::AlertViewDelegate>(strong), "取消", { "确定" });
            alert->setTag(kCutAlertTag);
            alert->show();
            return;
        }
        strong->setUploadInfo();
    });
}

void VideoEditViewController::setUploadInfo()
{
    auto form = SetVideoUploadInfoViewController::create();
    // The form writes into this same record object, so its values are here when it pops back.
    form->setRecordVideoObj(m_recordVideoObj);
    form->setHidesBottomBarWhenPushed(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(form, true);
}

void VideoEditViewController::beginUploadVideoObj()
{
    auto& uploader = UploaderManager::sharedInstance();
    if (!m_recordVideoObj)
        return;
    // Starting again while an upload runs would take the running one's place.
    if (uploader.isUploading()) {
        CustomTools::showTipViewWithText(kUploadRunningText);
        return;
    }
    // The receiver is set before the upload begins, so the start and progress callbacks come to
    // this screen.
    uploader.setDelegate(std::static_pointer_cast<VideoUploadDelegate>(self<VideoEditViewController>()));
    uploader.beginUploadVideoToZun(m_recordVideoObj);
}

void VideoEditViewController::cancelUploadVideo()
{
    // The answer arrives in clickedButtonAtIndex under kCancelAlertTag.
    auto alert = kit::AlertView::create(kCancelQuestion, std::nullopt,
        std::static_pointer_cast<kit::AlertViewDelegate>(self<VideoEditViewController>()), "取消", { "确定" });
    alert->setTag(kCancelAlertTag);
    alert->show();
}

void VideoEditViewController::cancelVideoUpload()
{
    updateUploadButtonToUploadButton();
    // Status 0 is written for this recording even when the uploader is sending another one.
    if (m_recordVideoObj)
        UploaderManager::writeUploadEnd(*m_recordVideoObj, 0);
    // Only this recording's upload stops; another recording's keeps going.
    auto& uploader = UploaderManager::sharedInstance();
    // The uploader is stopped only when it names no recording or names this one.
    if (!uploader.uploadObj() || shows(*uploader.uploadObj()))
        uploader.cancelVideoUpload();
    removeUploadProgressView();
}

void VideoEditViewController::clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex)
{
    // The cancel button of either alert does nothing; the tag tells the two alerts apart.
    if (buttonIndex == alertView.cancelButtonIndex())
        return;
    if (alertView.tag() == kCancelAlertTag)
        cancelVideoUpload();
    else if (alertView.tag() == kCutAlertTag)
        editVideo();
}

void VideoEditViewController::updateUploadButtonToCancelUploadButton()
{
    if (!m_upload)
        return;
    m_upload->setTitle("取消上传");
    // The old target is removed before the new one is added, so a tap runs only one action.
    m_upload->removeTarget(this, kit::ControlEvent::TouchUpInside);
    m_upload->addTarget(
        self<VideoEditViewController>(), &VideoEditViewController::cancelUploadVideo, kit::ControlEvent::TouchUpInside);
}

void VideoEditViewController::updateUploadButtonToUploadButton()
{
    if (!m_upload)
        return;
    // The restored title is "上传", not the first "开始上传".
    m_upload->setTitle("上传");
    m_upload->removeTarget(this, kit::ControlEvent::TouchUpInside);
    m_upload->addTarget(
        self<VideoEditViewController>(), &VideoEditViewController::videoUploadAction, kit::ControlEvent::TouchUpInside);
}

void VideoEditViewController::writeRecord()
{
    if (m_recordVideoObj)
        Zun_Application::sharedApplication().updateRecordData(*m_recordVideoObj);
}

bool VideoEditViewController::shows(const RecordObject& record) const
{
    // Matches the same object, or a record with the same time, the key of the recordings table. A
    // record without a time matches only itself.
    return m_recordVideoObj
        && (m_recordVideoObj.get() == &record || (record.time && m_recordVideoObj->time == record.time));
}

void VideoEditViewController::uploadStarted(RecordObject& record)
{
    // Every started recording is marked uploading and stored, whichever screen shows it.
    record.status = 1;
    Zun_Application::sharedApplication().updateRecordData(record);
    if (!shows(record))
        return;
    // The editor's copy may be a different object for the same recording, so it is marked as well.
    if (m_recordVideoObj.get() != &record)
        m_recordVideoObj->status = 1;
    updateUploadButtonToCancelUploadButton();
    addUploadProgressView();
}

void VideoEditViewController::uploadProgressUpdate(RecordObject& record, int percent)
{
    // Negative percentages show as 0.
    if (shows(record))
        updateProgressView(static_cast<std::uint32_t>(std::max(percent, 0)));
}

void VideoEditViewController::uploadSuccess(RecordObject& record)
{
    // The toast shows for any recording; only the matching recording changes this screen.
    CustomTools::showTipViewWithText(kUploadedText);
    // uploadEnded writes status 2 after success and 0 after failure.
    uploadEnded(record, 2);
}

void VideoEditViewController::uploadFailure(RecordObject& record, const std::optional<kit::Error>&)
{
    CustomTools::showTipViewWithText(kUploadFailedText);
    uploadEnded(record, 0);
}

void VideoEditViewController::uploadEnded(RecordObject& record, std::int32_t status)
{
    UploaderManager::writeUploadEnd(record, status);
    if (!shows(record))
        return;
    // The editor may hold another copy of the stored recording than the upload's.
    if (m_recordVideoObj.get() != &record)
        UploaderManager::writeUploadEnd(*m_recordVideoObj, status);
    removeUploadProgressView();
    updateUploadButtonToUploadButton();
}

void VideoEditViewController::editVideo()
{
    // Ignores the request when there is no record or a cut is already running.
    if (!m_recordVideoObj || m_cutting)
        return;
    double start = 0;
    double length = 0;
    // The range is what the player's edit chose; without a player, both values are 0.
    if (m_moviePlayer) {
        m_moviePlayer->stop();
        start = m_moviePlayer->getEditedVideoStartTime();
        length = m_moviePlayer->getEditedVideoDuration();
    }
    cutMovie(start, length);
}

void VideoEditViewController::cutMovie(double startSeconds, double lengthSeconds)
{
    // The cut is written beside the movie, in the same folder, so that it can replace the
    // movie in one rename.
    auto folder = std::filesystem::path(m_videoPath).parent_path();
    std::string output = (folder / cutFileName(kit::Clock::current().now())).string();
    // Whole seconds, as the range is turned into times of time scale 1.
    kit::TimeRange range { kit::MediaTime::seconds(startSeconds, 1), kit::MediaTime::seconds(lengthSeconds, 1) };
    // The movie is opened off the main thread; the indicator comes only once its tracks are
    // known to be there, so a movie without them shows its toast alone.
    m_cutting = true;
    kit::BackgroundQueue::async(
        [self = self<VideoEditViewController>(), source = m_videoPath, output, range]() mutable {
            auto asset = kit::Asset::open(source);
            std::vector<kit::AssetTrack> videos;
            std::vector<kit::AssetTrack> audios;
            if (asset) {
                videos = asset->tracksWithMediaType(kit::MediaType::Video);
                audios = asset->tracksWithMediaType(kit::MediaType::Audio);
            }
            // Both a picture track and a sound track are required; a movie missing either is
            // refused with kBadMovieText.
            if (videos.empty() || audios.empty()) {
                kit::MainQueue::async([self = std::move(self)] {
                    self->m_cutting = false;
                    CustomTools::showTipViewWithText(kBadMovieText);
                });
                return;
            }
            kit::MutableComposition composition;
            auto& picture = composition.addMutableTrack(kit::MediaType::Video);
            // The chosen range is placed at time 0 of the new composition.
            auto inserted = picture.insertTimeRange(range, videos.front(), kit::MediaTime::make(0, 1));
            // The picture keeps the turn its own track has, whatever shape the record claims:
            // an imported movie must not come out sideways.
            picture.setPreferredTransform(videos.front().preferredTransform);
            auto& sound = composition.addMutableTrack(kit::MediaType::Audio);
            // The sound is inserted only when the picture was, so inserted carries the first
            // error.
            if (inserted)
                inserted = sound.insertTimeRange(range, audios.front(), kit::MediaTime::make(0, 1));
            kit::MainQueue::async([self = std::move(self), composition = std::move(composition), inserted, output]() {
                // The indicator stays up until the export ends in a save, a failure or a cancel,
                // each of which dismisses it.
                CustomTools::showWithStatus(kCuttingText);
                if (!inserted) {
                    self->cutFailed(output, inserted.error());
                    return;
                }
                // Passthrough copies the streams without re-encoding.
                auto session = kit::ExportSession::create(composition, kit::kExportPresetPassthrough);
                session->setOutputURL(output);
                session->setOutputFileType(kit::kFileTypeQuickTimeMovie);
                session->setShouldOptimizeForNetworkUse(false);
                // The streams are copied, so the indicator only spins: no percentage.
                self->m_cutSession = session;
                session->exportAsynchronously([self, session, output] {
                    // The session and flag are cleared before the result is handled, so a new cut
                    // may start whatever the outcome.
                    self->m_cutSession.reset();
                    self->m_cutting = false;
                    switch (session->status()) {
                    case kit::ExportSession::Status::Completed:
                        self->saveEditVideoWithPath(output);
                        break;
                    case kit::ExportSession::Status::Cancelled:
                        // A cancelled export only drops the indicator; no toast is shown.
                        kit::log("Canceled: ", session->error() ? session->error()->description() : std::string());
                        CustomTools::dismiss();
                        break;
                    default:
                        // A failed export, or any other status, removes the output file and shows
                        // kCutFailedText.
                        self->cutFailed(output, session->error());
                        break;
                    }
                });
            });
        });
}

void VideoEditViewController::cutFailed(const std::string& output, const std::optional<kit::Error>& error)
{
    // Cleared here too, because cutFailed also ends a cut that never reached the export.
    m_cutting = false;
    kit::log("Failed: ", error ? error->description() : std::string());
    std::error_code ignored;
    // The error code is ignored, so a file that was never written is not an error.
    std::filesystem::remove(output, ignored);
    CustomTools::dismiss();
    CustomTools::showTipViewWithText(kCutFailedText);
}

void VideoEditViewController::saveEditVideoWithPath(const std::string& path)
{
    // Without a record, the new file is removed and the cut counts as failed.
    if (!m_recordVideoObj) {
        cutFailed(path, std::nullopt);
        return;
    }
    // The path and thumbnail name are copied before the work leaves the main thread, so the
    // background step reads no members.
    std::string moviePath = m_videoPath;
    std::optional<std::string> thumbName = m_recordVideoObj->thumbUrl;
    // The new file is read, then takes the movie's place in one rename, off the main
    // thread; until the rename the old movie stays whole, and a failed rename leaves it.
    kit::BackgroundQueue::async([self = self<VideoEditViewController>(), path, moviePath, thumbName]() mutable {
        CutResult result;
        result.duration = VideoManager::getDurationFromMovieUrl(path);
        result.length = VideoManager::getfileSizeWithPath(path);
        // The thumbnail is taken from the middle of the new movie before the rename moves the
        // file: 20 seconds give the frame at 10.
        auto thumbnail = VideoManager::getThumbImageFromMovie(path, result.duration / 2);
        std::error_code error;
        std::filesystem::rename(path, moviePath, error);
        result.replaced = !error;
        if (error)
            kit::log("Failed: cannot replace the movie: ", error.message());
        else if (thumbnail && thumbName && !thumbName->empty())
            VideoManager::saveVideoThumb(thumbnail, *thumbName);
        kit::MainQueue::async([self = std::move(self), result, path] {
            if (!result.replaced) {
                self->cutFailed(path, std::nullopt);
                return;
            }
            CustomTools::dismiss();
            if (self->m_recordVideoObj) {
                // The record takes the new duration and size and is stored.
                self->m_recordVideoObj->duration = result.duration;
                self->m_recordVideoObj->length = result.length;
                self->writeRecord();
            }
            CustomTools::showTipViewWithText(kCutDoneText);
            // The player reloads the replaced file and the info shows the new size; then the
            // upload form opens at once.
            self->addMPMoviePlayerView();
            self->addVideoInfoDes();
            self->setUploadInfo();
        });
    });
}

}
