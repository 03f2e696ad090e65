// The video editor as a player uses it: what it shows of a recording, the upload button's
// checks, the upload's progress, end and cancel, the cut of a real 40-second recording (and
// the cuts that fail or are cancelled, which must leave the recording as it was), and the
// whole road through the upload form to an upload against the stand-in server.

#include "../Record/RecordingSupport.h"
#include "Common/UploadManager/UploaderManager.h"
#include "Controller/Video/SetVideoUploadInfoViewController.h"
#include "Controller/Video/VideoEditViewController.h"
#include "View/Player/ZunMoviePlayerControl.h"
#include "View/Player/ZunMoviePlayerController.h"
#include "support/MovieMaker.h"
#include "support/OddFiles.h"
#include "support/ScreenFixture.h"
#include "support/TextEdges.h"

#include "../../../kit/media/MediaProbe.h"
#include "kit/foundation/Clock.h"
#include "kit/graphics/Image.h"
#include "kit/media/ExportSession.h"
#include "kit/media/ImageGenerator.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressBar.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/RangeSlider.h"
#include "kit/ui/TextField.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <sys/resource.h>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

// Bounds the size of every file the process writes, as a full disk does: a write past the
// bound fails (EFBIG, with the signal it would raise ignored) until the bound goes.
class FileSizeBound {
public:
    explicit FileSizeBound(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound { bytes, m_before.rlim_max };
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &bound), 0);
    }
    FileSizeBound(const FileSizeBound&) = delete;
    FileSizeBound& operator=(const FileSizeBound&) = delete;
    ~FileSizeBound()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before {};
    void (*m_signal)(int) = nullptr;
};

class VideoEditScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        UploaderManager::sharedInstance().resetForTesting();
        UploadPlatform platform = UploadPlatform::standard();
        platform.freeDiskSpace = [] { return std::uint64_t(1) << 40; };
        UploaderManager::sharedInstance().setPlatform(platform);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        signIn("7");
    }
    void TearDown() override
    {
        UploaderManager::sharedInstance().resetForTesting();
        ScreenFixture::TearDown();
    }

    // A stored recording whose movie is missing (the player then stays empty), `seconds`
    // long and of `bytes` bytes.
    static std::shared_ptr<RecordObject> recordWithoutMovie(double seconds, std::int64_t bytes = 1024)
    {
        auto record = std::make_shared<RecordObject>(
            "第一关", "1419000000.mov", "1419000000.png", seconds, bytes, "1419000000");
        Zun_Application::sharedApplication().saveRecordData(*record);
        return record;
    }

    // A real recording of `seconds` seconds, with sound unless told, stored as the record
    // page stores it.
    std::shared_ptr<RecordObject> realRecording(double seconds, bool turned = false, bool sound = true)
    {
        MovieSpec spec { 180, 320, seconds, 24, sound, false, false, turned };
        auto made = makeMovie(home() / "made", "movie.mp4", spec);
        auto path = VideoManager::saveVideoWithName("1419000000.mov", made.string());
        EXPECT_TRUE(path);
        VideoManager::saveVideoThumb(kit::Image::createPixels(8, 8), "1419000000.png");
        auto record = std::make_shared<RecordObject>("第一关", "1419000000.mov", "1419000000.png",
            VideoManager::getDurationFromMovieUrl(*path), VideoManager::getfileSizeWithPath(*path), "1419000000");
        record->orientation = turned ? 1 : 0;
        Zun_Application::sharedApplication().saveRecordData(*record);
        return record;
    }

    std::shared_ptr<VideoEditViewController> showEditor(const std::shared_ptr<RecordObject>& record)
    {
        auto editor = VideoEditViewController::create();
        editor->setRecordVideoObj(record);
        return show(editor);
    }

    // Shows the editor of a 40-second recording with 2 to 36 seconds chosen and taps its
    // upload button, so that the cut question is up; none when the player never loads.
    std::shared_ptr<VideoEditViewController> askToCut(const std::shared_ptr<RecordObject>& record)
    {
        auto editor = showEditor(record);
        const auto& slider = editor->moviePlayer()->control()->editSlider();
        if (!runUntil([&] { return slider->maximumValue() > 39; }, 30))
            return nullptr;
        slider->setLowerValue(2);
        slider->setUpperValue(36);
        tap(*editor->upload());
        settle(0.5);
        return editor;
    }

    // Chooses the range on the player's range slider, as the handles would.
    static void chooseRange(VideoEditViewController& editor, float maximum, float lower, float upper)
    {
        const auto& slider = editor.moviePlayer()->control()->editSlider();
        slider->setMaximumValue(maximum);
        slider->setUpperValue(upper);
        slider->setLowerValue(lower);
    }

    static std::shared_ptr<RecordObject> stored(const std::string& time)
    {
        for (const auto& record : Zun_Application::sharedApplication().readRecords())
            if (record->time == time)
                return record;
        return nullptr;
    }

    // Answers the question shown last with its button.
    void answerAlert(const std::string& question, const std::string& button)
    {
        auto alerts = kit::AlertView::visibleAlerts();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back()->title(), question);
        for (long i = 0; i < alerts.back()->numberOfButtons(); ++i)
            if (alerts.back()->buttonTitleAtIndex(i) == button) {
                tap(*alerts.back()->buttons()[static_cast<std::size_t>(i)]);
                return;
            }
        FAIL() << "no button " << button;
    }
};

TEST_F(VideoEditScreenTest, ARecordingShowsItsTitlePlayerSizeHintsAndUploadButton)
{
    auto record = recordWithoutMovie(75, 20 * 1024 * 1024);
    auto editor = showEditor(record);
    EXPECT_EQ(editor->titleLabel()->text(), "第一关");
    EXPECT_EQ(editor->titleLabel()->frame(), (kit::Rect { 40, double(editor->origin_Y()), 240, 44 }));
    ASSERT_TRUE(editor->moviePlayer());
    EXPECT_EQ(editor->moviePlayer()->view()->frame(), (kit::Rect { 0, editor->origin_Y() + 44.0, 320, 240 }));
    EXPECT_EQ(editor->moviePlayer()->control()->controlType(), 1) << "the player trims";
    EXPECT_EQ(editor->moviePlayer()->contentURL(), "file://" + editor->videoPath());
    EXPECT_EQ(editor->videoPath(), VideoManager::getVideoPathWithName("1419000000.mov"));
    EXPECT_TRUE(findText("大小:20 MB    分辨率:320x568"));
    EXPECT_EQ(editor->upload()->currentTitle(), "开始上传");
    EXPECT_EQ(editor->upload()->frame(), (kit::Rect { 0, 528, 320, 40 }));
    EXPECT_FALSE(editor->progress());
    EXPECT_EQ(UploaderManager::sharedInstance().delegate().get(), static_cast<VideoUploadDelegate*>(editor.get()));
    renderPNG();

    // Without a record (an opener that only wants the screen) it shows its bar alone.
    auto bare = show(VideoEditViewController::create());
    EXPECT_FALSE(bare->moviePlayer());
    EXPECT_FALSE(bare->upload());
}

// The upload button's checks, each on a fresh editor: the length that counts is the chosen
// range when the player reports a trim, else the recording's.
TEST_F(VideoEditScreenTest, TheUploadButtonChecksTheLengthAndARunningUploadBeforeTheCutOrTheForm)
{
    enum class Outcome { TooShort, Running, CutQuestion, Form };
    struct Case {
        const char* name;
        double seconds;
        std::optional<std::pair<float, float>> range;
        bool uploadRunning;
        Outcome outcome;
    };
    const Case cases[] = {
        { "25 s untrimmed", 25, std::nullopt, false, Outcome::TooShort },
        { "60 s trimmed to 20 s", 60, std::pair { 10.f, 30.f }, false, Outcome::TooShort },
        { "60 s trimmed to 40 s", 60, std::pair { 10.f, 50.f }, false, Outcome::CutQuestion },
        { "30 s untrimmed", 30, std::nullopt, false, Outcome::Form },
        { "45 s while another upload runs", 45, std::nullopt, true, Outcome::Running },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploaderManager::sharedInstance().resetForTesting();
        for (const auto& old : Zun_Application::sharedApplication().readRecords())
            Zun_Application::sharedApplication().deleteRecordData(*old);
        if (c.uploadRunning) {
            server().hold(apiRoute("/Video/uploadVideoTaskAPI"));
            auto other = storeRecording("1419000500", 2048);
            UploaderManager::sharedInstance().beginUploadVideoToZun(other);
            ASSERT_TRUE(UploaderManager::sharedInstance().isUploading());
        }
        auto editor = showEditor(recordWithoutMovie(c.seconds));
        if (c.range)
            chooseRange(*editor, float(c.seconds), c.range->first, c.range->second);
        tap(*editor->upload());
        settle(0.5);
        bool question = !kit::AlertView::visibleAlerts().empty();
        EXPECT_EQ(question, c.outcome == Outcome::CutQuestion);
        EXPECT_EQ(bool(visible<SetVideoUploadInfoViewController>()), c.outcome == Outcome::Form);
        EXPECT_EQ(bool(findText(VideoEditViewController::kTooShortText)), c.outcome == Outcome::TooShort);
        EXPECT_EQ(bool(findText(VideoEditViewController::kUploadRunningText)), c.outcome == Outcome::Running);
        if (question) {
            EXPECT_EQ(kit::AlertView::visibleAlerts().back()->tag(), VideoEditViewController::kCutAlertTag);
            answerAlert(VideoEditViewController::kCutQuestion, "取消");
        }
        if (c.uploadRunning) {
            server().release();
            UploaderManager::sharedInstance().cancelVideoUpload();
        }
        settle(3);
    }
}

TEST_F(VideoEditScreenTest, TheUploadShowsItsProgressAndItsEndOrCancelSetsTheRecordBack)
{
    enum class End { Success, Failure, Cancel };
    struct Case {
        const char* name;
        End end;
        std::int32_t status;
        const char* tip;
    };
    for (Case c : { Case { "success", End::Success, 2, VideoEditViewController::kUploadedText },
             Case { "failure", End::Failure, 0, VideoEditViewController::kUploadFailedText },
             Case { "cancel", End::Cancel, 0, nullptr } }) {
        SCOPED_TRACE(c.name);
        auto record = recordWithoutMovie(40, 20 * 1024 * 1024);
        auto editor = showEditor(record);
        // The form's values come after the editor appeared: a record that has them when it
        // appears starts a real upload, whose end would race the one played here.
        record->gameName = "天天跑酷";
        record->tag = "跑酷";
        record->descripe = "第一次通关";
        editor->uploadStarted(*record);
        EXPECT_EQ(stored("1419000000")->status, 1);
        EXPECT_EQ(editor->upload()->currentTitle(), "取消上传");
        editor->uploadProgressUpdate(*record, 50);
        ASSERT_TRUE(editor->progress());
        EXPECT_FLOAT_EQ(editor->progress()->progress(), 0.5f);
        EXPECT_EQ(editor->uploadedSize()->text(), "10.00M/20.00M");
        EXPECT_EQ(editor->uploadProgress()->text(), "50％");
        EXPECT_EQ(editor->progress()->frame(), (kit::Rect { 20, 498, 280, 16 }));
        EXPECT_EQ(editor->uploadedSize()->frame(), (kit::Rect { 20, 468, 200, 20 }));
        EXPECT_EQ(editor->uploadProgress()->frame(), (kit::Rect { 200, 468, 100, 20 }));
        if (c.end == End::Success)
            renderPNG();

        if (c.end == End::Cancel) {
            tap(*editor->upload());
            settle(0.5);
            answerAlert(VideoEditViewController::kCancelQuestion, "确定");
        } else if (c.end == End::Success) {
            editor->uploadSuccess(*record);
        } else {
            editor->uploadFailure(*record, std::nullopt);
        }
        if (c.tip) {
            EXPECT_TRUE(findText(c.tip));
        }
        EXPECT_EQ(record->status, c.status);
        EXPECT_FALSE(record->gameName || record->tag || record->descripe) << "the form's values are gone";
        auto back = stored("1419000000");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->status, c.status);
        EXPECT_FALSE(editor->progress());
        EXPECT_FALSE(editor->uploadedSize());
        EXPECT_EQ(editor->upload()->currentTitle(), "上传");
        // The button starts uploads again.
        tap(*editor->upload());
        settle(0.5);
        EXPECT_TRUE(visible<SetVideoUploadInfoViewController>());
        settle(3);
        Zun_Application::sharedApplication().deleteRecordData(*record);
    }
}

// The two notes under the player show every line of their text, before an upload and while
// one runs, and no text of the screen overlaps another or is cut: the uploaded size and the
// percent stand below the notes.
TEST_F(VideoEditScreenTest, TheNotesShowWholeBeforeAndDuringTheUpload)
{
    answer("/Video/uploadVideoTaskAPI", R"({"code":1,"body":42})");
    server().hold(apiRoute("/Video/uploadVideoAPI"), StandInAnswer::json(R"({"code":1})"));
    auto record = storeRecording("1419000000", 3 * 1024 * 1024);
    for (bool uploading : { false, true }) {
        SCOPED_TRACE(uploading ? "uploading" : "before the upload");
        if (uploading) {
            record->status = 1;
            UploaderManager::sharedInstance().beginUploadVideoToZun(record);
            waitForRequest("/Video/uploadVideoAPI");
        }
        auto editor = showEditor(record);
        settle(1);
        ASSERT_TRUE(window()->render(1));
        EXPECT_EQ(bool(editor->uploadedSize()), uploading);
        int notes = 0;
        for (const auto& label : findAll<kit::Label>()) {
            if (label->text().starts_with("视频上传前") || label->text().starts_with("提示:")) {
                ++notes;
                EXPECT_FALSE(showsLessThanItsText(*label)) << label->text();
            }
        }
        EXPECT_EQ(notes, 2);
        TextEdgeFaults faults = textEdgeFaults(findAll<kit::View>(), window()->bounds());
        EXPECT_TRUE(faults.empty()) << faults.all();
        renderPNG(uploading ? "-uploading" : "");
    }
    server().release();
    UploaderManager::sharedInstance().cancelVideoUpload();
}

// The editor opened again while its recording uploads shows the uploader's percent at once
// and offers to cancel.
TEST_F(VideoEditScreenTest, OpenedDuringItsUploadItShowsTheUploadersPercent)
{
    answer("/Video/uploadVideoTaskAPI", R"({"code":1,"body":42})");
    server().hold(apiRoute("/Video/uploadVideoAPI"), StandInAnswer::json(R"({"code":1})"));
    auto record = storeRecording("1419000000", 3 * 1024 * 1024);
    record->status = 1;
    UploaderManager::sharedInstance().beginUploadVideoToZun(record);
    waitForRequest("/Video/uploadVideoAPI");
    ASSERT_TRUE(runUntil([] { return UploaderManager::sharedInstance().uploadProgress() == 1; }));
    auto editor = showEditor(record);
    EXPECT_EQ(editor->upload()->currentTitle(), "取消上传");
    ASSERT_TRUE(editor->uploadProgress());
    EXPECT_EQ(editor->uploadProgress()->text(), "1％");
    EXPECT_EQ(editor->uploadedSize()->text(), "0.03M/3.00M");
    server().release();
    UploaderManager::sharedInstance().cancelVideoUpload();
}

// A recording of 40 seconds cut to the range 5 s to 37 s: the movie under the same name now
// lasts 32 seconds (within a frame), starts with the picture of second 5 and plays; the
// record, stored and in memory, has the new duration and size, the thumbnail is new, and the
// form opens for the cut recording.
TEST_F(VideoEditScreenTest, ACutReplacesTheMovieWithTheChosenRangeAndUpdatesTheRecord)
{
    auto record = realRecording(40, true);
    auto editor = showEditor(record);
    const auto& slider = editor->moviePlayer()->control()->editSlider();
    ASSERT_TRUE(runUntil([&] { return slider->maximumValue() > 39; }, 30)) << "the movie's length arrives";
    auto thumbBefore = fileBytes(VideoManager::getVideoThumbPathWithName("1419000000.png"));
    auto source = probeMovie(VideoManager::getVideoPathWithName("1419000000.mov"));
    ASSERT_TRUE(source && source->video() && source->video()->displayMatrix);
    slider->setLowerValue(5);
    slider->setUpperValue(37);
    tap(*editor->upload());
    settle(0.5);
    auto sourceBytes = static_cast<double>(fs::file_size(VideoManager::getVideoPathWithName("1419000000.mov")));
    answerAlert(VideoEditViewController::kCutQuestion, "确定");
    // The indicator comes once the movie's tracks are known to be there, and only spins:
    // no percentage shows at any moment of the cut.
    EXPECT_TRUE(runUntil([] { return kit::ProgressHUD::status() == VideoEditViewController::kCuttingText; }, 30));
    std::vector<std::string> percentages;
    bool spun = false;
    ASSERT_TRUE(runUntil(
        [&] {
            for (const auto& text : texts())
                if (text.find('%') != std::string::npos || text.find("％") != std::string::npos)
                    percentages.push_back(text);
            for (const auto& spinner : findAll<kit::ActivityIndicator>())
                spun = spun || spinner->isAnimating();
            return findText(VideoEditViewController::kCutDoneText) != nullptr;
        },
        60));
    EXPECT_TRUE(spun);
    EXPECT_EQ(percentages, std::vector<std::string> {});

    std::string moviePath = VideoManager::getVideoPathWithName("1419000000.mov");
    auto probe = probeMovie(moviePath);
    ASSERT_TRUE(probe && probe->video() && probe->audio());
    EXPECT_NEAR(probe->video()->durationSeconds, 32, 1.0 / 24 + 1e-3);
    EXPECT_NEAR(probe->audio()->durationSeconds, 32, 0.05);
    EXPECT_TRUE(probe->video()->keyFlags.front());
    EXPECT_EQ(probe->video()->displayMatrix, source->video()->displayMatrix) << "the source track's own turn";
    // A copy of the streams: their set-up as the source's, about the kept share of its size.
    EXPECT_EQ(probe->video()->extradata, source->video()->extradata);
    EXPECT_EQ(probe->audio()->extradata, source->audio()->extradata);
    EXPECT_NEAR(static_cast<double>(fs::file_size(moviePath)), sourceBytes * 32 / 40, sourceBytes * 32 / 40 * 0.05);
    kit::ImageGenerator generator(moviePath);
    auto first = generator.copyImageAtTime(kit::MediaTime::make(0, 24));
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(movieSecondShown(*first->toImage()), 5);

    EXPECT_EQ(record->duration, 32);
    EXPECT_EQ(record->length, VideoManager::getfileSizeWithPath(moviePath));
    EXPECT_EQ(record->path, "1419000000.mov") << "the file name stays";
    auto back = stored("1419000000");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->duration, 32);
    EXPECT_EQ(back->length, record->length);
    EXPECT_NE(fileBytes(VideoManager::getVideoThumbPathWithName("1419000000.png")), thumbBefore);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(VideoManager::defaultVideoPath()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string> { "1419000000.mov" }) << "no cut file is left beside it";

    settle();
    EXPECT_FALSE(kit::ProgressHUD::isVisible());
    EXPECT_TRUE(visible<SetVideoUploadInfoViewController>());
    // The player plays the new file.
    ASSERT_TRUE(editor->moviePlayer());
    ASSERT_TRUE(runUntil([&] { return editor->moviePlayer()->duration() > 0; }, 30));
    EXPECT_NEAR(editor->moviePlayer()->duration(), 32, 0.1);
}

// A cut of which nothing can be written, one whose writing fails after it began (the disk is
// full), and one cancelled while it runs: the movie stays byte for byte, the record keeps its
// duration and size, and no cut file is left behind. The files the process may write are
// bounded the way a full disk bounds them (anything standing in the cut's place, a directory
// or a link to /dev/full, is set aside by the home's door rather than failing the cut).
TEST_F(VideoEditScreenTest, ACutThatFailsOrIsCancelledLeavesTheRecordingAsItWas)
{
    enum class Way { NoRoom, DiskFull, Cancelled };
    for (Way way : { Way::NoRoom, Way::DiskFull, Way::Cancelled }) {
        SCOPED_TRACE(static_cast<int>(way));
        auto record = realRecording(40);
        std::string moviePath = VideoManager::getVideoPathWithName("1419000000.mov");
        auto before = fileBytes(moviePath);
        auto editor = askToCut(record);
        ASSERT_TRUE(editor);
        fs::path cutPath = fs::path(VideoManager::defaultVideoPath())
            / VideoEditViewController::cutFileName(kit::Clock::current().now());
        std::optional<FileSizeBound> bound;
        if (way == Way::NoRoom)
            bound.emplace(0);
        if (way == Way::DiskFull)
            bound.emplace(64 << 10);
        answerAlert(VideoEditViewController::kCutQuestion, "确定");
        if (way == Way::Cancelled) {
            ASSERT_TRUE(runUntil([&] { return editor->cutSession() != nullptr; }, 30));
            editor->cutSession()->cancelExport();
            ASSERT_TRUE(runUntil([&] { return !editor->cutSession(); }, 30));
            runFor(0.2);
        } else {
            bool shown = waitForText(VideoEditViewController::kCutFailedText, 60);
            // Lifted first, so that a failure is reported to an output that is a file too.
            bound.reset();
            ASSERT_TRUE(shown);
        }
        EXPECT_EQ(fileBytes(moviePath), before);
        EXPECT_EQ(record->duration, 40);
        auto back = stored("1419000000");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->duration, 40);
        EXPECT_EQ(back->length, static_cast<std::int64_t>(before.size()));
        EXPECT_EQ(record->length, static_cast<std::int64_t>(before.size()));
        EXPECT_FALSE(visible<SetVideoUploadInfoViewController>());
        EXPECT_FALSE(fs::exists(fs::symlink_status(cutPath))) << "no cut file is left";
        settle(3);
        EXPECT_FALSE(kit::ProgressHUD::isVisible());
        Zun_Application::sharedApplication().deleteRecordData(*record);
    }
}

// Whatever stands in the cut's place and is no file to write over (a FIFO would hold the cut
// for ever, a link would lead it to a device or to nothing) is set aside as it was, and the
// cut is made in its place and replaces the movie.
TEST_F(VideoEditScreenTest, WhatStandsInTheCutsPlaceIsSetAsideAndTheCutIsMade)
{
    for (const auto& odd : kOddFiles) {
        // Any size of file may be written over.
        if (odd.kind == OddKind::Oversized)
            continue;
        SCOPED_TRACE(odd.name);
        auto record = realRecording(40);
        auto editor = askToCut(record);
        ASSERT_TRUE(editor);
        fs::path cutPath = fs::path(VideoManager::defaultVideoPath())
            / VideoEditViewController::cutFileName(kit::Clock::current().now());
        ASSERT_TRUE(makeOddFile(cutPath, odd.kind));
        answerAlert(VideoEditViewController::kCutQuestion, "确定");
        ASSERT_TRUE(runUntil([&] { return visible<SetVideoUploadInfoViewController>() != nullptr; }, 60));
        EXPECT_EQ(record->duration, 34);
        EXPECT_FALSE(fs::exists(fs::symlink_status(cutPath))) << "the cut took the movie's name";
        auto copies = setAsideCopies(cutPath.parent_path(), cutPath.filename().string());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(isOddFile(copies[0], odd.kind));
        fs::remove_all(copies[0]);
        settle(3);
        Zun_Application::sharedApplication().deleteRecordData(*record);
    }
}

TEST_F(VideoEditScreenTest, AMovieWithoutSoundGetsTheToastAloneWithoutTheIndicator)
{
    auto record = realRecording(40, false, false);
    std::string moviePath = VideoManager::getVideoPathWithName("1419000000.mov");
    auto before = fileBytes(moviePath);
    auto editor = askToCut(record);
    ASSERT_TRUE(editor);
    answerAlert(VideoEditViewController::kCutQuestion, "确定");
    EXPECT_FALSE(kit::ProgressHUD::isVisible()) << "the tracks are checked before the indicator shows";
    ASSERT_TRUE(waitForText(VideoEditViewController::kBadMovieText, 30));
    EXPECT_FALSE(kit::ProgressHUD::isVisible());
    EXPECT_EQ(fileBytes(moviePath), before);
    EXPECT_FALSE(editor->cutSession());
    EXPECT_FALSE(visible<SetVideoUploadInfoViewController>());
}

TEST_F(VideoEditScreenTest, APushedEditorHasNoSwipeThatGoesBack)
{
    auto root = show(BaseViewController::create());
    auto editor = VideoEditViewController::create();
    editor->setRecordVideoObj(recordWithoutMovie(40));
    auto swipes = [&] {
        std::size_t count = 0;
        for (const auto& recognizer : editor->view()->gestureRecognizers())
            count += recognizer->kind() == kit::GestureKind::Swipe ? 1 : 0;
        return count;
    };
    root->navigationController()->pushViewController(editor, true);
    EXPECT_EQ(swipes(), 0u) << "none while the push runs";
    settle();
    EXPECT_EQ(swipes(), 0u);
    window()->drag({ 40, 460 }, { 240, 460 }, 4);
    settle();
    EXPECT_EQ(visibleScreen(), editor) << "a right swipe does not leave the editor";
}

TEST_F(VideoEditScreenTest, CutFileNamesAreDatesThatEveryFileSystemAccepts)
{
    std::string name = VideoEditViewController::cutFileName(1'418'000'000);
    EXPECT_EQ(name.size(), std::string("2014-12-08_00-53-20.mov").size());
    EXPECT_EQ(name.find_first_of(":/\\ *?\"<>|"), std::string::npos) << name;
    EXPECT_TRUE(name.ends_with(".mov"));
}

// The road a player takes: the upload button opens the form, the form is filled (the game
// as the chooser writes it), "完成" returns to the editor, which starts the upload by itself;
// the stand-in server receives the task with the form's values, the slices, the completion
// check and the thumbnail, and the recording ends uploaded.
TEST_F(VideoEditScreenTest, AnUploadFromTheFormToTheServerEndToEnd)
{
    answer("/Video/uploadVideoTaskAPI", R"({"code":1,"body":42})");
    answer("/Video/uploadVideoAPI", R"({"code":1})");
    answer("/Video/isUploadOverAPI", R"({"code":1,"body":{"vid":9}})");
    answer("/Video/uploadImageAPI", R"({"code":1})");
    answer("/Other/movToComp", R"({"code":1})");
    answer("/User/getUserPlayGamesAPI", R"({"code":1,"body":[]})");
    auto record = realRecording(31);
    auto editor = showEditor(record);
    tap(*editor->upload());
    settle();
    auto form = visible<SetVideoUploadInfoViewController>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->recordVideoObj(), record);
    form->inputField(SetVideoUploadInfoViewController::kTitleSection)->setText("第一次通关");
    form->inputField(SetVideoUploadInfoViewController::kTitleSection)->resignFirstResponder();
    record->ccid = "12";
    record->gameName = "天天跑酷";
    form->inputField(SetVideoUploadInfoViewController::kTagSection)->setText("跑酷,新手");
    form->inputField(SetVideoUploadInfoViewController::kDescriptionSection)->setText("一命通关");
    tap("完成");
    settle();
    EXPECT_EQ(visible<VideoEditViewController>(), editor);
    EXPECT_EQ(editor->titleLabel()->text(), "第一次通关");

    auto task = waitForRequest("/Video/uploadVideoTaskAPI");
    EXPECT_EQ(task.formValue("title"), "第一次通关");
    EXPECT_EQ(task.formValue("ccid"), "12");
    EXPECT_EQ(task.formValue("tag"), "跑酷,新手");
    EXPECT_EQ(task.formValue("remark"), "一命通关");
    EXPECT_EQ(task.formValue("length"), "31");
    EXPECT_EQ(task.formValue("size"), std::to_string(record->length));
    ASSERT_TRUE(waitForText(VideoEditViewController::kUploadedText, 30));
    EXPECT_EQ(server().requests().size() >= 4, true);
    auto back = stored("1419000000");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 2);
    EXPECT_FALSE(back->gameName && !back->gameName->empty());
    EXPECT_EQ(editor->upload()->currentTitle(), "上传");
    EXPECT_FALSE(editor->progress());
}

}
}
