/*
 * Runs the record page. The record button, behind the login gate and a free-space check, starts
 * the ScreenRecord and suspends the app, and stopRecord later ends it. The recorder's stop
 * callback hands the movie to RecordingSaver, whose result goes through movieSaved. A movie picked
 * from the album takes the same save path with the import mark set. Closing to the recordings list
 * after a recording waits for the progress indicator's disappear notification through
 * m_closeWhenIndicatorEnds; an import closes at once.
 */
#include "Controller/Record/RecordMyScreenViewController.h"

#include "Category/DateTools.h"
#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Record/RecordingSaver.h"
#include "Model/Record/RecordObject.h"
#include "ScreenRecord/ScreenRecord.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Image.h"
#include "kit/media/ExportSession.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/SavedPhotosAlbum.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SlideSwitch.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <filesystem>

namespace zun {

namespace {

constexpr const char* kSaveFailedText = "视频保存失败!";
constexpr const char* kMergingText = "音视频合成中";
// Posted by autoEnterMyRecords once the page has finished closing; returnAction never posts it.
constexpr const char* kCompleteNotification = "RecordMyScreenComplete";

}

std::shared_ptr<RecordMyScreenViewController> RecordMyScreenViewController::create()
{
    return kit::ViewController::make<RecordMyScreenViewController>();
}

void RecordMyScreenViewController::didCreate()
{
    BaseViewController::didCreate();
    m_recorder = ScreenRecord::create();
    m_recorder->setDelegate(std::static_pointer_cast<ScreenRecorderDelegate>(self<RecordMyScreenViewController>()));
    // The default free-space measure; setFreeDiskSpace can replace it, and startRecording skips
    // the check when it is empty.
    m_freeDiskSpace = [] { return CustomTools::freeDiskSpace(); };
}

RecordMyScreenViewController::~RecordMyScreenViewController()
{
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    // The shared picker keeps no delegate that is gone; another screen's stays.
    const auto& picker = Zun_Application::sharedApplication().imagePicker();
    // Compares the stored delegate with this page's delegate base, so only a delegate set by this
    // page is cleared.
    if (picker && picker->delegate().get() == static_cast<kit::ImagePickerControllerDelegate*>(this))
        picker->setDelegate({});
}

void RecordMyScreenViewController::viewDidLoad()
{
    // The page has no bar of the base screen: the blurred picture carries its controls.
    kit::ViewController::viewDidLoad();
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    view()->setBackgroundColor(
        m_blurredImage ? kit::Color::patternImage(m_blurredImage) : kit::Color::rgb255(40, 40, 40));
    // The picker comes from the application object, so it is set up here and again before every
    // import.
    preparePicker();

    const kit::Rect screen = kit::Screen::mainScreen().bounds();
    const double W = screen.width();
    const double H = screen.height();
    const double V = view()->bounds().height();
    auto me = self<RecordMyScreenViewController>();

    auto album = CustomTools::allocImageViewWithImage(
        CustomTools::getLocalImageWithName("recordMyScreen_photo_bg"), { 20, V - 72.5 });
    album->addGestureRecognizer(kit::TapGestureRecognizer::create(me, &RecordMyScreenViewController::importAction));
    album->addSubview(CustomTools::allocImageViewWithImage(
        ImageTools::imageByScalingToSize(CustomTools::getJPGImageWithName("recordMyScreen_photo"), { 50, 50 }),
        { 2.5, 2.5 }));
    view()->addSubview(album);
    m_albumControl = album;

    auto recordUp = CustomTools::getLocalImageWithName("recordMyScreen_icon_record_up");
    kit::Size recordSize = recordUp ? recordUp->size() : kit::Size {};
    // The record button is centred and rests on the bottom edge: with W 320 and an image 80 pt
    // wide, x = 160 − 40 = 120. A missing image gives a zero size, which puts the button at W/2,
    // V.
    m_recordButton
        = CustomTools::allocButtonWithImage(recordUp, CustomTools::getLocalImageWithName("recordMyScreen_icon_record"),
            me, &RecordMyScreenViewController::startRecording, { W / 2 - recordSize.width / 2, V - recordSize.height });
    view()->addSubview(m_recordButton);

    auto exitUp = CustomTools::getLocalImageWithName("recordMyScreen_icon_exit_up");
    kit::Size exitSize = exitUp ? exitUp->size() : kit::Size {};
    m_exitButton
        = CustomTools::allocButtonWithImage(exitUp, CustomTools::getLocalImageWithName("recordMyScreen_icon_exit"), me,
            &RecordMyScreenViewController::returnAction, { W - exitSize.width, V - exitSize.height });
    view()->addSubview(m_exitButton);

    // The switch sits 40 pt plus the exit image's height above the screen's bottom. Index 0 ("横屏")
    // maps to recorder type 1 and record orientation 1.
    m_switch = kit::SlideSwitch::create({ 30, H - exitSize.height - 40, W - 60, 30 }, "横屏", "竖屏");
    m_switch->setSelectedIndex(0);
    view()->addSubview(m_switch);

    double switchTop = m_switch->frame().y();
    auto question = CustomTools::allocLabelWithFrame(
        { 30, switchTop - 30, W - 60, 20 }, 1, 16, "请选择要录制的游戏屏幕横竖?", kit::Color::whiteColor());
    view()->addSubview(question);
    double questionTop = question->frame().y();
    // The hint runs from y = 10 down to 10 pt above the question label, since its height is the
    // question's top minus 20.
    view()->addSubview(CustomTools::allocLabelWithFrame({ 30, 10, W - 60, questionTop - 20 }, 1, 16,
        "提示：录制游戏前需要打开Assistive Touch功能，否则录制内容会出现黑屏!\n\n\n"
        "开启方法：设置－辅助功能－Assistive Touch\n\n\n"
        "录制的视频保存在手机系统相册中，你可以使用系统相册的视频编辑和压缩功能。",
        kit::Color::whiteColor()));
}

void RecordMyScreenViewController::preparePicker()
{
    auto& app = Zun_Application::sharedApplication();
    const auto& picker = app.imagePicker();
    // With no picker, nothing is set and importAction presents nothing.
    if (!picker)
        return;
    picker->setDelegate(
        std::static_pointer_cast<kit::ImagePickerControllerDelegate>(self<RecordMyScreenViewController>()));
    picker->setMediaTypes({ kit::ImagePickerController::kMediaTypeMovie });
    picker->setVideoQuality(app.video_HD() ? kit::ImagePickerQuality::High : kit::ImagePickerQuality::Type640x480);
    picker->setSourceType(kit::ImagePickerSourceType::PhotoLibrary);
}

void RecordMyScreenViewController::startRecording()
{
    std::weak_ptr<RecordMyScreenViewController> weak = self<RecordMyScreenViewController>();
    // The page is held weakly while the login gate runs. A gone page, or one that is already
    // recording, ignores the tap.
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong || strong->m_isRecording)
            return;
        // A recording that cannot be stored at its end would cost the player the whole
        // game; a full disk is told now instead.
        if (strong->m_freeDiskSpace && strong->m_freeDiskSpace() < kMinimumFreeSpace) {
            CustomTools::showTipViewWithText(CustomTools::kFullDiskTip);
            return;
        }
        strong->beginRecord();
        // Observing starts with the recording, so the end of the indicator shown after the save
        // can close the page.
        strong->listenForIndicatorEnd();
    });
}

void RecordMyScreenViewController::beginRecord()
{
    // The flag is checked here too and set before the recorder starts, so a second call starts
    // nothing.
    if (m_isRecording)
        return;
    m_isRecording = true;
    auto& app = Zun_Application::sharedApplication();
    std::filesystem::path tmp = kit::Directories::tmp();
    std::error_code ignored;
    std::filesystem::create_directories(tmp, ignored);
    // Each movie is named by the current time in the timestamp format plus ".mp4", while the audio
    // always goes to the same "audio.caf".
    std::string picture
        = DateTools::stringWithFormat(kit::Clock::current().now(), DateTools::timestampFormatString()) + ".mp4";
    m_recorder->setVideoOutPath((tmp / picture).string());
    m_recorder->setAudioOutPath((tmp / "audio.caf").string());
    m_recorder->setNumberOfAudioChannels(1);
    m_recorder->setAudioSampleRate(44100);
    m_recorder->setPresetName(
        std::string(app.video_HD() ? kit::kExportPresetHighestQuality : kit::kExportPreset640x480));
    // Switch index 0 gives type 1; index 1, or no switch, gives type 0.
    m_recorder->setType(m_switch && m_switch->selectedIndex() == 0 ? 1 : 0);
    m_recorder->startRecordingScreen();
    // The player goes to the home screen to open the game; the recording goes on.
    kit::Application::sharedApplication().suspend();
}

void RecordMyScreenViewController::stopRecord()
{
    // With no recording running, a call does nothing, so the shell may call it on every return to
    // the foreground.
    if (!m_isRecording)
        return;
    m_isRecording = false;
    m_recorder->stopRecordingScreen();
    // This merging indicator stays until movieSaved or the error callback ends it.
    CustomTools::showWithStatus(kMergingText);
}

bool RecordMyScreenViewController::respondsTo(Callback callback) const
{
    return callback == Callback::DidStopRecording || callback == Callback::DidStopRecordingWithError;
}

void RecordMyScreenViewController::screenRecorderDidStopRecording(ScreenRecord& recorder)
{
    auto movie = recorder.movieOutPath();
    // With no movie path the error overload runs, so the page still ends its indicator and closes.
    if (!movie) {
        screenRecorderDidStopRecording(recorder, kit::Error { "record", 0, "the recorder had no picture path" });
        return;
    }
    // The strong reference keeps the page alive until RecordingSaver's callback has run.
    auto keep = self<RecordMyScreenViewController>();
    RecordingSaver::saveMovie(
        *movie, [keep](std::shared_ptr<RecordObject> record) { keep->movieSaved(record, false); });
}

void RecordMyScreenViewController::screenRecorderDidStopRecording(ScreenRecord&, const kit::Error& error)
{
    kit::log("record: the movie was not made: ", error.description());
    // Set before dismissError, so the end of this error indicator closes the page through
    // indicatorDidDisappear.
    m_closeWhenIndicatorEnds = true;
    CustomTools::dismissError(kSaveFailedText);
}

void RecordMyScreenViewController::saveVideoWithPath(const std::string& path)
{
    bool imported = m_importfromalbum;
    // Only an import shows an indicator here, because a recording's merge indicator from
    // stopRecord is still up.
    if (imported)
        CustomTools::showWithStatus(std::string());
    // The save keeps the page alive: a movie moved into the store is always recorded.
    auto keep = self<RecordMyScreenViewController>();
    RecordingSaver::saveMovie(
        path, [keep, imported](std::shared_ptr<RecordObject> record) { keep->movieSaved(record, imported); });
}

void RecordMyScreenViewController::movieSaved(const std::shared_ptr<RecordObject>& record, bool imported)
{
    if (imported)
        m_importfromalbum = false;
    if (!record) {
        // A recording's page still closes once the indicator has gone; an import stays.
        if (!imported)
            m_closeWhenIndicatorEnds = true;
        CustomTools::dismiss();
        CustomTools::showTipViewWithText(kSaveFailedText);
        return;
    }
    if (!imported) {
        // Same mapping as beginRecord: switch index 0 gives 1, anything else 0.
        record->orientation = m_switch && m_switch->selectedIndex() == 0 ? 1 : 0;
        // Only recordings are copied to the photo album, by a path rebuilt from the record's
        // stored name, or from an empty name when it has none.
        kit::SavedPhotosAlbum::saveVideo(VideoManager::getVideoPathWithName(record->path.value_or(std::string())));
    }
    Zun_Application::sharedApplication().saveRecordData(*record);
    if (imported) {
        CustomTools::dismiss();
        autoEnterMyRecords();
        return;
    }
    m_closeWhenIndicatorEnds = true;
    CustomTools::dismissSuccess(std::string());
}

void RecordMyScreenViewController::listenForIndicatorEnd()
{
    if (m_listening)
        return;
    m_listening = true;
    std::weak_ptr<RecordMyScreenViewController> weak = self<RecordMyScreenViewController>();
    // The observer holds the page weakly and is keyed by this, which stopListeningForIndicatorEnd
    // and the destructor use to remove it.
    kit::NotificationCenter::defaultCenter().addObserver(
        this, kit::ProgressHUD::kDidDisappearNotification, [weak](const kit::Notification&) {
            if (auto strong = weak.lock())
                strong->indicatorDidDisappear();
        });
}

void RecordMyScreenViewController::stopListeningForIndicatorEnd()
{
    m_listening = false;
    kit::NotificationCenter::defaultCenter().removeObserver(this, kit::ProgressHUD::kDidDisappearNotification);
}

void RecordMyScreenViewController::indicatorDidDisappear()
{
    // Only the end of the indicator that closes a stopped recording counts, not that of
    // one shown before.
    if (m_closeWhenIndicatorEnds)
        autoEnterMyRecords();
}

void RecordMyScreenViewController::autoEnterMyRecords()
{
    // A second call while closing is ignored. Clearing the close flag and the observer keeps a
    // later indicator from starting another close.
    if (m_closing)
        return;
    m_closing = true;
    m_closeWhenIndicatorEnds = false;
    stopListeningForIndicatorEnd();
    Zun_Application::sharedApplication().setAutoEnterMyRecords(true);
    // The notification is posted only in the completion, after the page has gone.
    dismissViewControllerAnimated(
        true, [] { kit::NotificationCenter::defaultCenter().post(kCompleteNotification, nullptr); });
}

void RecordMyScreenViewController::returnAction()
{
    if (m_closing)
        return;
    stopListeningForIndicatorEnd();
    dismissViewControllerAnimated(true);
}

void RecordMyScreenViewController::importAction()
{
    std::weak_ptr<RecordMyScreenViewController> weak = self<RecordMyScreenViewController>();
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        strong->preparePicker();
        if (const auto& picker = Zun_Application::sharedApplication().imagePicker())
            strong->presentViewController(picker, true);
    });
}

void RecordMyScreenViewController::didFinishPickingMediaWithInfo(
    kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info)
{
    kit::log("info = ", info.mediaType, " ", info.referenceURL.string());
    if (info.mediaType != kit::ImagePickerController::kMediaTypeMovie)
        return;
    // The mark is set before the picker closes, so saveVideoWithPath, run from the completion,
    // treats the movie as an import; without a media URL the mark is cleared again.
    m_importfromalbum = true;
    auto keep = self<RecordMyScreenViewController>();
    auto movie = info.mediaURL;
    picker.dismissViewControllerAnimated(true, [keep, movie] {
        if (movie)
            keep->saveVideoWithPath(movie->string());
        else
            keep->m_importfromalbum = false;
    });
}

void RecordMyScreenViewController::imagePickerControllerDidCancel(kit::ImagePickerController& picker)
{
    // Cancelling only closes the picker, since no import mark has been set yet.
    picker.dismissViewControllerAnimated(true);
}

}
