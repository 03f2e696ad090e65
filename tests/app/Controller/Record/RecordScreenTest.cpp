// The record page as a player uses it: a real short recording from the test display source
// that is stored, copied to the album and opens the recordings; the landscape and portrait
// choice; a failed merge; an import from the album, also one whose save fails, after which
// the next recording is a recording again; and the signed-out and full-disk paths.

#include "Common/Zun_Application.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "RecordingSupport.h"
#include "ScreenRecord/ScreenRecord.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/SlideSwitch.h"
#include "kit/ui/Window.h"
#include "support/ScreenFixture.h"

#include <chrono>
#include <filesystem>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

class RecordScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        kit::DisplayService::shared().reset();
        useTestDisplay();
        kit::Application::sharedApplication().launch();
        kit::NotificationCenter::defaultCenter().addObserver(
            this, "RecordMyScreenComplete", [this](const kit::Notification&) { ++completions; });
    }
    void TearDown() override
    {
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        page.reset();
        ScreenFixture::TearDown();
        kit::DisplayService::shared().reset();
    }

    // The page as the shell presents it: over a screen, in a navigation controller of its own.
    void openPage()
    {
        root = show(BaseViewController::create());
        root->presentRecordScreenVC();
        settle();
        page = visible<RecordMyScreenViewController>();
        ASSERT_TRUE(page);
    }

    // Records for a short real time, then stops as the shell does on the way back.
    void recordBriefly()
    {
        tap(*page->recordButton());
        ASSERT_TRUE(page->isRecording());
        EXPECT_EQ(kit::Application::sharedApplication().applicationState(), kit::ApplicationState::Background)
            << "the player is sent to the home screen";
        runFor(0.4);
        kit::Application::sharedApplication().resume();
        page->stopRecord();
        EXPECT_FALSE(page->isRecording());
        EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Spinning);
        EXPECT_EQ(kit::ProgressHUD::status(), "音视频合成中");
        EXPECT_FALSE(window()->isUserInteractionEnabled()) << "the merge blocks the screen";
        ASSERT_TRUE(runUntil([] { return kit::ProgressHUD::state() != kit::ProgressHUDState::Spinning; }, 60))
            << "the recording never ended";
    }

    // The indicator's result goes, the page closes and the completion is posted.
    void closeAfterIndicator()
    {
        settle(2);
        settle(1);
        EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Hidden);
        EXPECT_TRUE(window()->isUserInteractionEnabled());
        EXPECT_EQ(visibleScreen(), root) << "the page closed";
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(Zun_Application::sharedApplication().autoEnterMyRecords());
    }

    std::shared_ptr<BaseViewController> root;
    std::shared_ptr<RecordMyScreenViewController> page;
    int completions = 0;
};

TEST_F(RecordScreenTest, TheControlsSitWhereThePlayerReachesThem)
{
    signIn("7");
    openPage();
    double W = 320, H = 568, V = page->view()->bounds().height();
    EXPECT_EQ(V, H);
    EXPECT_EQ(page->albumControl()->frame(), (kit::Rect { 20, V - 72.5, 55, 55 }));
    // Pictures of 72 and 64 points: the switch over the exit button stays above the record
    // button and the album.
    EXPECT_EQ(page->recordButton()->frame(), (kit::Rect { W / 2 - 36, V - 72, 72, 72 }));
    EXPECT_EQ(page->exitButton()->frame(), (kit::Rect { W - 64, V - 64, 64, 64 }));
    EXPECT_EQ(page->orientationSwitch()->frame(), (kit::Rect { 30, H - 64 - 40, W - 60, 30 }));
    EXPECT_EQ(page->orientationSwitch()->selectedIndex(), 0);
    auto question = findText("请选择要录制的游戏屏幕横竖?");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->frame(), (kit::Rect { 30, H - 64 - 40 - 30, W - 60, 20 }));
    EXPECT_EQ(page->orientationSwitch()->leftTitle(), "横屏");
    EXPECT_EQ(page->orientationSwitch()->rightTitle(), "竖屏");
    renderPNG();

    // The exit button closes the page and announces nothing.
    tap(*page->exitButton());
    settle();
    EXPECT_EQ(visibleScreen(), root);
    EXPECT_EQ(completions, 0);
}

TEST_F(RecordScreenTest, ARecordingIsStoredCopiedToTheAlbumAndOpensTheRecordings)
{
    struct Case {
        const char* name;
        int switchIndex;
        unsigned type;
        std::int32_t orientation;
    };
    for (Case c : { Case { "landscape", 0, 1, 1 }, Case { "portrait", 1, 0, 0 } }) {
        SCOPED_TRACE(c.name);
        completions = 0;
        Zun_Application::sharedApplication().setAutoEnterMyRecords(false);
        signIn("7");
        openPage();
        page->orientationSwitch()->setSelectedIndex(c.switchIndex);
        // Saved in the manual clock's second; a second recording in that second would move
        // on to the next.
        std::string stamp = kit::timeStamp(clock().now());
        recordBriefly();
        EXPECT_EQ(page->rcordMyScreen()->type(), c.type);
        EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Success);

        auto records = Zun_Application::sharedApplication().readRecords();
        ASSERT_FALSE(records.empty());
        auto record = records.back();
        EXPECT_EQ(record->time, stamp);
        EXPECT_EQ(record->title, stamp);
        EXPECT_EQ(record->path, stamp + ".mov");
        EXPECT_EQ(record->thumbUrl, stamp + ".png");
        EXPECT_EQ(record->status, 0);
        EXPECT_EQ(record->orientation, c.orientation);
        fs::path movie = VideoManager::getVideoPathWithName(stamp + ".mov");
        EXPECT_TRUE(fs::exists(movie));
        EXPECT_EQ(record->length, static_cast<std::int64_t>(fs::file_size(movie)));
        EXPECT_TRUE(VideoManager::readVideoThumbWithName(stamp + ".png")) << "the thumbnail was made";
        fs::path album = kit::ImagePickerController::libraryDirectory() / (stamp + ".mov");
        ASSERT_TRUE(runUntil([&] { return fs::exists(album); })) << "copied to the album";
        EXPECT_EQ(fileBytes(album), fileBytes(movie));
        closeAfterIndicator();
    }
}

TEST_F(RecordScreenTest, AFailedMergeShowsTheErrorAndStillCloses)
{
    // A display that cannot be opened and no microphone: nothing to merge.
    kit::DisplayService::shared().reset();
    kit::DisplayService::shared().registerDriver("AppleH1CLCD",
        [] { return kit::Result<std::unique_ptr<kit::Framebuffer>>(kit::fail("display", 1, "no display")); });
    signIn("7");
    openPage();
    recordBriefly();
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Error);
    EXPECT_EQ(kit::ProgressHUD::status(), "视频保存失败!");
    EXPECT_TRUE(Zun_Application::sharedApplication().readRecords().empty());
    closeAfterIndicator();
}

TEST_F(RecordScreenTest, AnImportedMovieIsStoredWithItsShapeAndOpensTheRecordingsWithoutAnAlbumCopy)
{
    fs::create_directories(kit::ImagePickerController::libraryDirectory());
    fs::path picked = kit::ImagePickerController::libraryDirectory() / "holiday.mp4";
    writeMovie(picked, 320, 180);
    signIn("7");
    openPage();
    tap(*page->albumControl());
    settle();
    auto picker = visible<kit::ImagePickerController>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string> { kit::ImagePickerController::kMediaTypeMovie });
    ASSERT_TRUE(picker->pickItem(picked));
    settle();
    ASSERT_TRUE(runUntil([&] { return !Zun_Application::sharedApplication().readRecords().empty(); }));
    settle();

    auto records = Zun_Application::sharedApplication().readRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->orientation, 1) << "wider than high";
    EXPECT_EQ(records[0]->path, *records[0]->time + ".mov");
    EXPECT_FALSE(page->importfromalbum());
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Hidden);
    EXPECT_TRUE(window()->isUserInteractionEnabled());
    EXPECT_EQ(visibleScreen(), root);
    EXPECT_EQ(completions, 1);
    // The album keeps its one item: an import is not copied back.
    std::size_t items = 0;
    for ([[maybe_unused]] auto& entry : fs::directory_iterator(kit::ImagePickerController::libraryDirectory()))
        ++items;
    EXPECT_EQ(items, 1u);
}

TEST_F(RecordScreenTest, AFailedImportLeavesThePageUsableAndTheNextRecordingIsARecording)
{
    fs::create_directories(kit::ImagePickerController::libraryDirectory());
    fs::path picked = kit::ImagePickerController::libraryDirectory() / "holiday.mp4";
    writeMovie(picked, 180, 320);
    // The video store cannot be made: a file stands where its folder goes.
    fs::path store = VideoManager::defaultVideoPath();
    fs::create_directories(store.parent_path());
    {
        std::ofstream blocker(store);
    }
    signIn("7");
    openPage();
    tap(*page->albumControl());
    settle();
    ASSERT_TRUE(visible<kit::ImagePickerController>()->pickItem(picked));
    // Once the picker has gone, the move into the store runs on another thread: the clock
    // moves on in small steps until its toast shows, so that a quick move's toast cannot
    // come and go within one long step.
    bool toastShown = false;
    for (int step = 0; step < 200 && !toastShown; ++step) {
        settle(0.05);
        toastShown = waitForText("视频保存失败!", 0.05);
    }
    ASSERT_TRUE(toastShown);
    settle(0.5);
    EXPECT_FALSE(page->importfromalbum()) << "a failed import clears its mark";
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Hidden);
    EXPECT_TRUE(window()->isUserInteractionEnabled()) << "the screen takes touches again";
    EXPECT_EQ(visibleScreen(), page) << "the page stays open";
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(Zun_Application::sharedApplication().readRecords().empty());

    // With the store back, the next recording is saved as a recording: copied to the album,
    // its shape from the switch, and the page waits for the indicator.
    fs::remove(store);
    settle(2);
    page->orientationSwitch()->setSelectedIndex(0);
    recordBriefly();
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Success);
    EXPECT_EQ(visibleScreen(), page);
    auto records = Zun_Application::sharedApplication().readRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->orientation, 1) << "from the switch, not from the portrait picture";
    ASSERT_TRUE(runUntil(
        [&] { return fs::exists(kit::ImagePickerController::libraryDirectory() / records[0]->path.value()); }));
    closeAfterIndicator();
}

TEST_F(RecordScreenTest, SignedOutTheRecordAndAlbumAskForTheLoginAndAFullDiskRecordsNothing)
{
    Zun_Application::sharedApplication().setIsLogin(false);
    openPage();
    tap(*page->recordButton());
    settle();
    EXPECT_TRUE(visible<IntroduceViewController>()) << "the record button";
    EXPECT_FALSE(page->isRecording());
    EXPECT_EQ(kit::Application::sharedApplication().applicationState(), kit::ApplicationState::Active);
    page->presentedViewController()->dismissViewControllerAnimated(false);
    settle();
    tap(*page->albumControl());
    settle();
    EXPECT_TRUE(visible<IntroduceViewController>()) << "the album";
    page->presentedViewController()->dismissViewControllerAnimated(false);
    settle();

    signIn("7");
    page->setFreeDiskSpace([] { return std::uint64_t(50) * 1024 * 1024; });
    tap(*page->recordButton());
    EXPECT_TRUE(waitForText("存储空间已满!"));
    EXPECT_FALSE(page->isRecording());
    EXPECT_EQ(kit::Application::sharedApplication().applicationState(), kit::ApplicationState::Active);
    page->stopRecord();
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Hidden) << "a stop while not recording is ignored";
}

}
}
