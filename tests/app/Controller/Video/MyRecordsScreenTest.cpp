// The recordings list as a player uses it: the rows after a real short recording with
// their frames and texts, sizes past 4 GiB, the hint of an empty list, deleting (also a
// recording whose movie is gone, and one being uploaded), renaming, the album import, the
// editor and the export screen it opens, and a running upload followed on the row of the
// recording being uploaded while another one is also marked as uploading, and an upload
// whose end comes while another recording's editor shows.

#include "../Record/RecordingSupport.h"
#include "Common/UploadManager/UploaderManager.h"
#include "Controller/Record/RecordingSaver.h"
#include "Controller/Video/ExportVideoViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Controller/Video/VideoEditViewController.h"
#include "ScreenRecord/ScreenRecord.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/RecordVideoCell.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/media/ExportSession.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "support/OddFiles.h"
#include "support/ScreenFixture.h"

#include <chrono>
#include <filesystem>
#include <map>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

class MyRecordsScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        UploaderManager::sharedInstance().resetForTesting();
    }
    void TearDown() override
    {
        UploaderManager::sharedInstance().resetForTesting();
        ScreenFixture::TearDown();
        kit::DisplayService::shared().reset();
    }

    std::shared_ptr<MyRecordsViewController> showList()
    {
        auto list = show(MyRecordsViewController::create());
        // The look at the disk for missing movies comes back through the main loop.
        runFor(0.2);
        return list;
    }

    // A real recording of the test display, saved as the record page saves it.
    std::shared_ptr<RecordObject> recordAndSave()
    {
        kit::DisplayService::shared().reset();
        useTestDisplay();
        auto recorder = ScreenRecord::create();
        fs::create_directories(home() / "tmp");
        recorder->setVideoOutPath((home() / "tmp" / "recording.mp4").string());
        recorder->setAudioOutPath((home() / "tmp" / "audio.caf").string());
        recorder->setPresetName(std::string(kit::kExportPresetHighestQuality));
        recorder->startRecordingScreen();
        runFor(1.3);
        recorder->stopRecordingScreen();
        EXPECT_TRUE(runUntil([&] { return fs::exists(*recorder->movieOutPath()); }, 60));
        runFor(0.5);
        std::shared_ptr<RecordObject> saved;
        bool done = false;
        RecordingSaver::saveMovie(*recorder->movieOutPath(), [&](std::shared_ptr<RecordObject> record) {
            saved = record;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }, 30));
        if (saved)
            Zun_Application::sharedApplication().saveRecordData(*saved);
        return saved;
    }

    // The answers of the upload's steps that the tests do not hold.
    void answerUploadSteps()
    {
        answer("/Video/uploadVideoTaskAPI", R"({"code":1,"body":42})");
        answer("/Video/uploadImageAPI", R"({"code":1})");
        answer("/Other/movToComp", R"({"code":1})");
        answer("/User/getUserPlayGamesAPI", R"({"code":1,"body":[]})");
    }

    void swipeDelete(MyRecordsViewController& list, int row)
    {
        auto table = list.baseTableView();
        ASSERT_TRUE(table->showDeleteConfirmationForRowAtIndexPath({ 0, row }));
        auto cell = table->cellForRowAtIndexPath({ 0, row });
        ASSERT_TRUE(cell && cell->deleteConfirmationButton());
        EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "删除");
        tap(*cell->deleteConfirmationButton());
    }
};

TEST_F(MyRecordsScreenTest, ARecordingShowsItsThumbnailTextsAndButtonsWhereTheRowPutsThem)
{
    auto record = recordAndSave();
    ASSERT_TRUE(record);
    // A portrait recording and a long landscape one whose size passes 4 GiB.
    auto big = storeRecording("1417000000", 10, 2, 1);
    big->length = 5 * 1024LL * 1024 * 1024;
    Zun_Application::sharedApplication().updateRecordData(*big);
    auto list = showList();
    EXPECT_TRUE(findText("我的录制"));
    EXPECT_FALSE(list->tip());
    ASSERT_EQ(list->dataList()->size(), 2u);

    auto cell = list->cellAtRow(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->name()->text(), *record->time);
    EXPECT_FALSE(cell->name()->isEnabled());
    EXPECT_EQ(cell->size()->text(), RecordVideoCell::sizeText(record->length));
    EXPECT_EQ(cell->upload()->currentTitle(), "上传");
    EXPECT_EQ(cell->gameVideo()->duration()->text(), GameVideoView::durationText(record->duration));
    EXPECT_TRUE(cell->gameVideo()->image()) << "the thumbnail of the recording";
    EXPECT_FALSE(cell->gameVideo()->isUserInteractionEnabled());
    EXPECT_EQ(list->baseTableView()->rectForRowAtIndexPath({ 0, 0 }).height(), 170) << "a portrait recording";
    EXPECT_EQ(cell->gameVideo()->frame(), (kit::Rect { 75, 10, 85, 150 }));
    // The title's field is as high as its font's line.
    EXPECT_EQ(cell->name()->frame(), (kit::Rect { 170, 10, 140, kit::Font::systemFont(12).lineHeight() }));
    EXPECT_EQ(cell->date()->frame(), (kit::Rect { 170, 25, 140, 15 }));
    EXPECT_EQ(cell->size()->frame(), (kit::Rect { 170, 40, 140, 15 }));
    kit::Rect edit = cell->edit()->frame();
    EXPECT_EQ(edit.origin, (kit::Point { 170, 55 }));
    EXPECT_EQ(cell->upload()->frame(), (kit::Rect { edit.maxX() + 8, 55, 95, edit.height() }));
    EXPECT_TRUE(findAll<kit::ProgressBar>().empty());

    auto landscape = list->cellAtRow(1);
    ASSERT_TRUE(landscape);
    EXPECT_EQ(landscape->size()->text(), "5120.00 MB");
    EXPECT_EQ(landscape->upload()->currentTitle(), "上传") << "uploaded recordings can go again";
    EXPECT_EQ(list->baseTableView()->rectForRowAtIndexPath({ 0, 1 }).height(), 105);
    EXPECT_EQ(landscape->gameVideo()->frame(), (kit::Rect { 10, 10, 150, 85 }));
    for (const auto& stored : Zun_Application::sharedApplication().readRecords()) {
        if (stored->time == "1417000000") {
            EXPECT_EQ(stored->length, 5 * 1024LL * 1024 * 1024) << "stored in 64 bits";
        }
    }
    EXPECT_EQ(RecordVideoCell::sizeText(1'572'864), "1.50 MB");
    renderPNG();
}

TEST_F(MyRecordsScreenTest, DeletingRemovesTheFilesAndTheRowButNotWhileUploadingAndTheLastBringsTheHint)
{
    auto first = storeRecording("1418000100", 100);
    auto uploading = storeRecording("1418000200", 100, 1);
    VideoManager::saveVideoThumb(kit::Image::createPixels(8, 8), "1418000100.png");
    // A second marked recording stays marked: one repair per opening, of the first.
    auto list = showList();
    ASSERT_EQ(list->dataList()->size(), 2u);
    EXPECT_EQ((*list->dataList())[0]->time, "1418000200");
    EXPECT_EQ((*list->dataList())[0]->status, 0) << "repaired: no upload runs";
    (*list->dataList())[0]->status = 1;

    swipeDelete(*list, 0);
    EXPECT_TRUE(waitForText("当前视频正在上传，不能删除"));
    EXPECT_EQ(list->dataList()->size(), 2u);
    EXPECT_TRUE(fs::exists(VideoManager::getVideoPathWithName("1418000200.mov")));

    swipeDelete(*list, 1);
    ASSERT_EQ(list->dataList()->size(), 1u);
    EXPECT_FALSE(list->tip());
    EXPECT_TRUE(runUntil([] {
        return !fs::exists(VideoManager::getVideoPathWithName("1418000100.mov"))
            && !fs::exists(VideoManager::getVideoThumbPathWithName("1418000100.png"));
    }));
    auto stored = Zun_Application::sharedApplication().readRecords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->time, "1418000200");

    (*list->dataList())[0]->status = 0;
    swipeDelete(*list, 0);
    EXPECT_TRUE(list->dataList()->empty());
    ASSERT_TRUE(list->tip());
    EXPECT_TRUE(findText(MyRecordsViewController::kTipText));
    EXPECT_TRUE(Zun_Application::sharedApplication().readRecords().empty());
}

TEST_F(MyRecordsScreenTest, ARecordingWhoseMovieIsGoneSaysSoOpensNothingAndCanBeDeleted)
{
    storeRecording("1418000300", -1);
    storeRecording("1418000100", 64);
    auto list = showList();
    ASSERT_TRUE(runUntil([&] { return list->isMovieMissing(*(*list->dataList())[0]); }));
    auto cell = list->cellAtRow(0);
    EXPECT_EQ(cell->size()->text(), "视频文件已丢失");
    EXPECT_FALSE(cell->upload()->isEnabled());
    EXPECT_NE(list->cellAtRow(1)->size()->text(), "视频文件已丢失");
    renderPNG();

    tap(*cell->gameVideo());
    EXPECT_TRUE(waitForText("视频文件已丢失"));
    settle();
    EXPECT_EQ(visibleScreen(), list) << "no editor for a missing movie";

    swipeDelete(*list, 0);
    ASSERT_EQ(list->dataList()->size(), 1u);
    EXPECT_EQ(Zun_Application::sharedApplication().readRecords().size(), 1u);
}

// A thumbnail that is no picture file (a FIFO, a directory, a link to a device or to nothing,
// a socket, a file past a picture's bound) never holds the list: it opens with its rows, the
// thing is set aside, and the row beside it shows its picture.
TEST_F(MyRecordsScreenTest, AThumbnailThatIsNoPictureFileIsSetAsideAndTheListStillOpens)
{
    for (const auto& odd : kOddFiles) {
        SCOPED_TRACE(odd.name);
        for (const auto& old : Zun_Application::sharedApplication().readRecords())
            Zun_Application::sharedApplication().deleteRecordData(*old);
        storeRecording("1418000100", 64);
        VideoManager::saveVideoThumb(kit::Image::createPixels(8, 8), "1418000100.png");
        storeRecording("1418000200", 64);
        fs::path thumb = VideoManager::getVideoThumbPathWithName("1418000200.png");
        ASSERT_TRUE(makeOddFile(thumb, odd.kind, kit::Image::kMaxFileBytes + 1));

        auto list = showList();
        ASSERT_EQ(list->dataList()->size(), 2u);
        for (int row = 0; row < 2; ++row) {
            auto cell = list->cellAtRow(row);
            ASSERT_TRUE(cell);
            bool setAside = (*list->dataList())[static_cast<std::size_t>(row)]->time == "1418000200";
            EXPECT_EQ(cell->gameVideo()->image() != nullptr, !setAside) << "row " << row;
        }
        auto copies = setAsideCopies(thumb.parent_path(), thumb.filename().string());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(isOddFile(copies[0], odd.kind));
        fs::remove_all(copies[0]);
        if (odd.kind == OddKind::Fifo)
            renderPNG();
    }
}

TEST_F(MyRecordsScreenTest, RenamingStoresTheTypedTitleAlsoWhenEmpty)
{
    storeRecording("1418000100", 64);
    for (const std::string typed : { "第一关", "" }) {
        SCOPED_TRACE(typed);
        auto list = showList();
        auto cell = list->cellAtRow(0);
        tap(*cell->edit());
        EXPECT_TRUE(cell->name()->isEnabled());
        EXPECT_TRUE(cell->name()->isFirstResponder());
        cell->name()->setText(typed);
        cell->name()->insertReturn();
        EXPECT_FALSE(cell->name()->isFirstResponder());
        EXPECT_FALSE(cell->name()->isEnabled());
        EXPECT_EQ((*list->dataList())[0]->title, typed);
        EXPECT_EQ(Zun_Application::sharedApplication().readRecords()[0]->title, typed);
    }
}

// A title typed into the row shows afterwards as every other line of the row shows its
// text: letters that reach below the line whole, and a title longer than the field cut with
// an ellipsis.
TEST_F(MyRecordsScreenTest, ARenamedTitleShowsWholeLettersAndALongOneEndsInAnEllipsis)
{
    storeRecording("1418000100", 64);
    const std::string titles[] = {
        "gypsy",
        "第一关第一关第一关第一关第一关第一关第一关第一关第一关",
        "Jumping quickly over gypsy pyjamas yesterday again",
        "😀通关jpg🎮",
        "😀🎮😀🎮😀🎮😀🎮😀🎮😀🎮😀🎮😀🎮😀🎮😀🎮😀🎮",
    };
    auto list = showList();
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        auto cell = list->cellAtRow(0);
        ASSERT_TRUE(cell);
        auto& field = *cell->name();
        tap(*cell->edit());
        ASSERT_TRUE(field.isFirstResponder());
        // The old title goes with the clear button, and the new one is typed.
        window()->layoutIfNeeded();
        ASSERT_TRUE(field.clearButton());
        tap(*field.clearButton());
        ASSERT_EQ(field.text(), "");
        window()->insertText(title);
        window()->pressReturn();
        ASSERT_FALSE(field.isFirstResponder());
        ASSERT_EQ((*list->dataList())[0]->title, title);

        // The field draws what a one-line label of its frame draws of the title.
        auto label = kit::Label::create(field.frame());
        label->setFont(field.font());
        label->setTextColor(field.textColor());
        label->setText(title);
        const kit::Rect area = field.bounds().insetBy(0, -10);
        auto drawn = [&](kit::View& view) {
            auto image = kit::Image::create(area.size, 2);
            kit::GraphicsContext context(image);
            context.translate(-area.x(), -area.y());
            view.drawRect(context, area);
            return image;
        };
        auto fieldPicture = drawn(field);
        auto labelPicture = drawn(*label);
        ASSERT_TRUE(fieldPicture && labelPicture);
        int differing = 0;
        for (int y = 0; y < fieldPicture->pixelHeight(); ++y)
            for (int x = 0; x < fieldPicture->pixelWidth(); ++x)
                differing += fieldPicture->pixelAt(x, y) != labelPicture->pixelAt(x, y);
        EXPECT_EQ(differing, 0) << "pixels of the field unlike the label's";
    }
    renderPNG();
}

TEST_F(MyRecordsScreenTest, AnImportedMovieBecomesTheFirstRowWithItsShape)
{
    auto list = showList();
    ASSERT_TRUE(list->tip());
    fs::create_directories(kit::ImagePickerController::libraryDirectory());
    fs::path picked = kit::ImagePickerController::libraryDirectory() / "tall.mp4";
    writeMovie(picked, 180, 320);
    tap(*list->importButton());
    settle();
    auto picker = visible<kit::ImagePickerController>();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickItem(picked));
    ASSERT_TRUE(runUntil([&] { return !list->dataList()->empty(); }));
    settle();
    EXPECT_EQ(visibleScreen(), list);
    EXPECT_FALSE(list->tip());
    const RecordObject& record = *(*list->dataList())[0];
    EXPECT_EQ(record.orientation, 0);
    EXPECT_EQ(list->baseTableView()->rectForRowAtIndexPath({ 0, 0 }).height(), 170);
    EXPECT_EQ(list->cellAtRow(0)->gameVideo()->frame(), (kit::Rect { 75, 10, 85, 150 }));
    EXPECT_EQ(Zun_Application::sharedApplication().readRecords().size(), 1u);
    EXPECT_TRUE(fs::exists(picked)) << "the album keeps its item";
}

TEST_F(MyRecordsScreenTest, ARowOpensTheEditorWithItsRecordingAndTheExportGetsTheSameList)
{
    storeRecording("1418000100", 64);
    auto list = showList();
    tap(*list->cellAtRow(0)->upload());
    settle();
    auto editor = visible<VideoEditViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->recordVideoObj(), (*list->dataList())[0]);
    EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
    editor->navigationController()->popViewControllerAnimated(false);
    settle();

    tap(*list->exportButton());
    settle();
    auto exporter = visible<ExportVideoViewController>();
    ASSERT_TRUE(exporter);
    EXPECT_EQ(exporter->dataList(), list->dataList());
}

TEST_F(MyRecordsScreenTest, AFingerOnTheTitleOpensTheEditorAndALeftSwipeFromAButtonOffersDelete)
{
    storeRecording("1418000100", 64);
    storeRecording("1418000200", 64);
    auto list = showList();
    // The title is a field that does not edit: the row behind it takes the tap.
    tap(*list->cellAtRow(0)->name());
    settle();
    auto editor = visible<VideoEditViewController>();
    ASSERT_TRUE(editor) << "the tap on the title did nothing";
    EXPECT_EQ(editor->recordVideoObj(), (*list->dataList())[0]);
    editor->navigationController()->popViewControllerAnimated(false);
    settle();

    // A stroke to the left that starts on the second row's upload button.
    auto upload = list->cellAtRow(1)->upload();
    window()->layoutIfNeeded();
    kit::Rect onUpload = upload->convertRectTo(upload->bounds(), nullptr);
    kit::Point from { onUpload.x() + 30, onUpload.midY() };
    window()->touchDown(from);
    for (int step = 1; step <= 6; ++step) {
        advance(0.016);
        window()->touchMove({ from.x - step * 20, from.y + 1 });
    }
    window()->touchUp({ from.x - 120, from.y + 1 });
    settle();
    EXPECT_EQ(list->baseTableView()->indexPathForDeleteConfirmation(), (kit::IndexPath { 0, 1 }));
    EXPECT_FALSE(visible<VideoEditViewController>()) << "the stroke uploaded or opened the row";
}

// Two recordings are marked as uploading (one left over from an upload that ended with
// the app); the uploader sends the older one. While it runs, the rows show it only by the
// title "正在上传", with no progress bar anywhere; its end belongs to its own row, never to
// the first row marked as uploading.
TEST_F(MyRecordsScreenTest, ARunningUploadReachesTheRowOfItsOwnRecording)
{
    enum class End { Success, Failure, Cancel };
    struct Case {
        const char* name;
        End end;
        std::int32_t status;
        const char* tip;
    };
    const Case cases[] = {
        { "success", End::Success, 2, "上传成功，等待审核中" },
        { "failure", End::Failure, 0, "上传失败" },
        { "cancel", End::Cancel, 0, nullptr },
    };
    signIn("7");
    UploadPlatform platform = UploadPlatform::standard();
    platform.freeDiskSpace = [] { return std::uint64_t(1) << 40; };
    answerUploadSteps();
    answer("/Video/cancelUploadAPI", R"({"code":1})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploaderManager::sharedInstance().resetForTesting();
        UploaderManager::sharedInstance().setPlatform(platform);
        for (const auto& old : Zun_Application::sharedApplication().readRecords())
            Zun_Application::sharedApplication().deleteRecordData(*old);
        server().clearRequests();
        storeRecording("1418000200", 64, 1);
        auto sent = storeRecording("1418000100", 2 * 1024 * 1024 - 10, 1);
        VideoManager::saveVideoThumb(kit::Image::createPixels(8, 8), "1418000100.png");
        server().hold(apiRoute("/Video/isUploadOverAPI"), StandInAnswer::json(R"({"code":1,"body":{"vid":9}})"));
        if (c.end == End::Failure)
            server().hold(apiRoute("/Video/uploadVideoAPI"), StandInAnswer::json(R"({"code":0})"));
        else
            answer("/Video/uploadVideoAPI", R"({"code":1})");
        UploaderManager::sharedInstance().beginUploadVideoToZun(sent);

        auto list = showList();
        ASSERT_EQ(list->dataList()->size(), 2u);
        EXPECT_EQ((*list->dataList())[0]->time, "1418000200");
        EXPECT_EQ((*list->dataList())[0]->status, 1) << "no repair while an upload runs";
        // The rows are asked for afresh each time: a reload may hand their cells round.
        std::uint32_t expected = c.end == End::Failure ? 1 : 99;
        ASSERT_TRUE(runUntil([&] { return UploaderManager::sharedInstance().uploadProgress() >= expected; }));
        settle(0.5);
        EXPECT_TRUE(findAll<kit::ProgressBar>().empty()) << "a running upload shows no progress";
        EXPECT_EQ(list->cellAtRow(1)->upload()->currentTitle(), "正在上传");
        if (c.end == End::Success)
            renderPNG();

        if (c.end == End::Cancel) {
            // The editor cancels and writes its recording back; the list sees it when it
            // comes back.
            list->navigationController()->pushViewController(VideoEditViewController::create(), false);
            UploaderManager::sharedInstance().cancelVideoUpload();
            (*list->dataList())[1]->status = 0;
            Zun_Application::sharedApplication().updateRecordData(*(*list->dataList())[1]);
            list->navigationController()->popViewControllerAnimated(false);
            settle();
        } else {
            // The held request must have arrived before it is let go.
            waitForRequest(c.end == End::Failure ? "/Video/uploadVideoAPI" : "/Video/isUploadOverAPI");
            server().release();
            ASSERT_TRUE(waitForText(c.tip));
        }
        std::map<std::string, std::int32_t> statuses;
        for (const auto& stored : Zun_Application::sharedApplication().readRecords())
            statuses[*stored->time] = stored->status;
        EXPECT_EQ(statuses["1418000100"], c.status) << "the uploaded recording";
        EXPECT_EQ(statuses["1418000200"], 1) << "the other one is left as it was";
        EXPECT_EQ((*list->dataList())[0]->status, 1);
        EXPECT_EQ((*list->dataList())[1]->status, c.status);
        EXPECT_TRUE(findAll<kit::ProgressBar>().empty());
        server().clearAnswers();
        answerUploadSteps();
        answer("/Video/cancelUploadAPI", R"({"code":1})");
        settle();
    }
}

// Recording A's upload goes on while the user goes back to the list and opens recording
// B's editor. Its end belongs to A whatever screen shows: A's row shows it when the list
// comes back, and B's record, row and editor are left as they were.
TEST_F(MyRecordsScreenTest, AnUploadsEndIsWrittenIntoItsOwnRecordingWhileAnotherEditorShows)
{
    struct Case {
        const char* name;
        bool succeeds;
        std::int32_t status;
        const char* tip;
    };
    const Case cases[] = {
        { "success", true, 2, VideoEditViewController::kUploadedText },
        { "failure", false, 0, VideoEditViewController::kUploadFailedText },
    };
    signIn("7");
    UploadPlatform platform = UploadPlatform::standard();
    platform.freeDiskSpace = [] { return std::uint64_t(1) << 40; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploaderManager::sharedInstance().resetForTesting();
        UploaderManager::sharedInstance().setPlatform(platform);
        for (const auto& old : Zun_Application::sharedApplication().readRecords())
            Zun_Application::sharedApplication().deleteRecordData(*old);
        server().clearAnswers();
        server().clearRequests();
        answerUploadSteps();
        // The upload's last step waits until B's editor is on screen.
        const char* held = c.succeeds ? "/Video/isUploadOverAPI" : "/Video/uploadVideoAPI";
        if (c.succeeds) {
            answer("/Video/uploadVideoAPI", R"({"code":1})");
            server().hold(apiRoute(held), StandInAnswer::json(R"({"code":1,"body":{"vid":9}})"));
        } else {
            server().hold(apiRoute(held), StandInAnswer::json(R"({"code":0})"));
        }
        storeRecording("1418000100", 2 * 1024 * 1024 - 10);
        storeRecording("1418000200", 64);
        VideoManager::saveVideoThumb(kit::Image::createPixels(8, 8), "1418000100.png");
        auto list = showList();
        ASSERT_EQ(list->dataList()->size(), 2u);
        auto a = (*list->dataList())[1];
        auto b = (*list->dataList())[0];
        ASSERT_EQ(a->time, "1418000100");

        // A's form was completed: its editor starts the upload as it comes on screen.
        a->gameName = "天天跑酷";
        a->tag = "跑酷";
        a->descripe = "第一次通关";
        tap(*list->cellAtRow(1)->upload());
        settle();
        auto editorA = visible<VideoEditViewController>();
        ASSERT_TRUE(editorA && editorA->recordVideoObj() == a);
        waitForRequest(held);
        EXPECT_EQ(a->status, 1);
        EXPECT_EQ(editorA->upload()->currentTitle(), "取消上传");
        tap(*editorA->returnBtn());
        settle();
        ASSERT_EQ(visibleScreen(), list);
        EXPECT_EQ(list->cellAtRow(1)->upload()->currentTitle(), "正在上传");

        tap(*list->cellAtRow(0)->upload());
        settle();
        auto editorB = visible<VideoEditViewController>();
        ASSERT_TRUE(editorB && editorB->recordVideoObj() == b);
        EXPECT_EQ(editorB->upload()->currentTitle(), "开始上传");

        // A's upload ends while B's editor is on screen.
        server().release();
        ASSERT_TRUE(waitForText(c.tip));
        EXPECT_EQ(a->status, c.status);
        EXPECT_FALSE(a->gameName || a->tag || a->descripe) << "A's form values are gone";
        EXPECT_EQ(b->status, 0);
        EXPECT_EQ(editorB->upload()->currentTitle(), "开始上传") << "B's editor is left as it was";
        EXPECT_FALSE(editorB->progress());
        std::map<std::string, std::int32_t> statuses;
        for (const auto& stored : Zun_Application::sharedApplication().readRecords())
            statuses[*stored->time] = stored->status;
        EXPECT_EQ(statuses["1418000100"], c.status);
        EXPECT_EQ(statuses["1418000200"], 0);

        tap(*editorB->returnBtn());
        settle();
        ASSERT_EQ(visibleScreen(), list);
        EXPECT_EQ(list->cellAtRow(1)->upload()->currentTitle(), "上传") << "A's row shows its end";
        EXPECT_EQ(list->cellAtRow(0)->upload()->currentTitle(), "上传");
        if (c.succeeds)
            renderPNG();
        settle();
    }
}

}
}
