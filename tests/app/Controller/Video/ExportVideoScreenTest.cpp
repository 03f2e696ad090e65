// The export screen as a player uses it: its bar, bottom bar and rows where the screen
// puts them, the switches that stand for the marks, "全选", "反选" and back keeping the
// marks, and "保存" copying the marked movies into the photo library with progress; a
// missing movie and a full disk are reported and never touch a recording.

#include "../Record/RecordingSupport.h"
#include "Controller/Video/ExportVideoViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "View/Cell/ExportCell.h"
#include "View/Cell/GameVideoView.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/SavedPhotosAlbum.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "support/ScreenFixture.h"

#include <filesystem>

namespace zun::test {
namespace {

namespace fs = std::filesystem;

// The free-space function is restored to empty after each test, so a full-disk case cannot leak
// into a later test.
class ExportVideoScreenTest : public ScreenFixture {
protected:
    void TearDown() override
    {
        kit::SavedPhotosAlbum::setFreeSpaceFunction({});
        ScreenFixture::TearDown();
    }

    // The recordings list with three recordings, the newest a portrait one, and the export
    // screen opened from it.
    void openExport()
    {
        // These recordings are named by number. The test expects the list to show 1418000300 in
        // row 0, so rows run from the highest number down.
        storeRecording("1418000100", 3 * 1024 * 1024 + 5);
        storeRecording("1418000200", 2000);
        storeRecording("1418000300", 1000, 0, 0);
        list = show(MyRecordsViewController::create());
        tap(*list->exportButton());
        settle();
        exporter = visible<ExportVideoViewController>();
        ASSERT_TRUE(exporter);
    }

    // Returns null when the row's cell has not been built or its accessory view is not a switch.
    std::shared_ptr<kit::Switch> switchAt(int row)
    {
        auto cell = exporter->baseTableView()->cellForRowAtIndexPath({ 0, row });
        return cell ? std::dynamic_pointer_cast<kit::Switch>(cell->accessoryView()) : nullptr;
    }

    // Reads the selectExport field of the list's own records, in list order. The marks therefore
    // survive the export screen closing, and they can be checked apart from the switches.
    std::vector<std::int32_t> marks() const
    {
        std::vector<std::int32_t> found;
        for (const auto& record : *list->dataList())
            found.push_back(record->selectExport);
        return found;
    }

    // The error_code overload makes a missing album directory yield an empty list instead of
    // throwing. Sorting makes comparisons independent of directory order.
    static std::vector<std::string> albumItems()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(kit::ImagePickerController::libraryDirectory(), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // "保存", then the screen's progress until the copies have ended.
    void save()
    {
        // The spinning progress is checked right after the tap, before any copy can end. The wait
        // then allows up to 30 seconds for the export to finish.
        tap(*exporter->saveButton());
        EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Spinning);
        EXPECT_TRUE(kit::ProgressHUD::status().starts_with("正在导出"));
        ASSERT_TRUE(runUntil([&] { return !exporter->isExporting(); }, 30));
    }

    std::shared_ptr<MyRecordsViewController> list;
    std::shared_ptr<ExportVideoViewController> exporter;
};

TEST_F(ExportVideoScreenTest, TheBarsAndRowsSitWhereTheScreenPutsThem)
{
    openExport();
    EXPECT_TRUE(findText("导出视频到相册"));
    // On the 320×568 screen the bottom bar takes the last 44 points (568 − 44 = 524). The table
    // fills the space between the 64-point bar and that bottom bar: 460 points high.
    EXPECT_EQ(exporter->saveButton()->frame(), (kit::Rect { 240, 27, 40, 30 }));
    EXPECT_EQ(exporter->saveButton()->currentTitle(), "保存");
    EXPECT_EQ(exporter->bottom()->frame(), (kit::Rect { 0, 524, 320, 44 }));
    EXPECT_EQ(exporter->baseTableView()->frame(), (kit::Rect { 0, 64, 320, 568 - 64 - 44 }));
    EXPECT_TRUE(findText("全选"));
    EXPECT_TRUE(findText("反选"));
    auto table = exporter->baseTableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    auto portrait = std::dynamic_pointer_cast<ExportCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(portrait);
    // 105 = the 85-point video view plus a 10-point margin above and below it.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 0 }).height(), 105);
    EXPECT_EQ(portrait->gameVideo()->frame(), (kit::Rect { 10, 10, 150, 85 })) << "portrait recordings too";
    EXPECT_EQ(portrait->name()->frame(), (kit::Rect { 170, 10, 140, 20 }));
    EXPECT_EQ(portrait->date()->frame(), (kit::Rect { 170, 75, 140, 20 }));
    EXPECT_EQ(portrait->name()->text(), "1418000300");
    ASSERT_TRUE(switchAt(0));
    EXPECT_FALSE(switchAt(0)->isOn());
    renderPNG();
}

TEST_F(ExportVideoScreenTest, TheSwitchesMarkTheRecordingsAndBackKeepsTheMarks)
{
    openExport();
    // Row 0 and row 2 are the first and last records, so the marks read {1, 0, 1}.
    tap(*switchAt(0));
    tap(*switchAt(2));
    EXPECT_EQ(marks(), (std::vector<std::int32_t> { 1, 0, 1 }));
    tap("反选");
    EXPECT_EQ(marks(), (std::vector<std::int32_t> { 0, 0, 0 })) << "every row off, not the inverse";
    EXPECT_FALSE(switchAt(0)->isOn());
    tap("全选");
    EXPECT_EQ(marks(), (std::vector<std::int32_t> { 1, 1, 1 }));
    tap(*switchAt(1));
    EXPECT_EQ(marks(), (std::vector<std::int32_t> { 1, 0, 1 }));

    // Going back copies nothing to the album. Reopening the screen rebuilds the switches from the
    // records' marks.
    tap(*exporter->returnBtn());
    settle();
    EXPECT_EQ(visibleScreen(), list);
    EXPECT_TRUE(albumItems().empty());
    tap(*list->exportButton());
    settle();
    exporter = visible<ExportVideoViewController>();
    ASSERT_TRUE(exporter);
    EXPECT_TRUE(switchAt(0)->isOn());
    EXPECT_FALSE(switchAt(1)->isOn());
    EXPECT_TRUE(switchAt(2)->isOn());
}

TEST_F(ExportVideoScreenTest, SaveCopiesEveryMarkedMovieIntoTheAlbumClearsTheMarksAndCloses)
{
    openExport();
    tap("全选");
    save();
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Success);
    EXPECT_EQ(kit::ProgressHUD::status(), "导出成功");
    // A successful save clears every mark and leaves one .mov per recording in the album, each
    // byte-identical to its source.
    EXPECT_EQ(marks(), (std::vector<std::int32_t> { 0, 0, 0 }));
    EXPECT_EQ(albumItems(), (std::vector<std::string> { "1418000100.mov", "1418000200.mov", "1418000300.mov" }));
    for (const auto& name : albumItems())
        EXPECT_EQ(fileBytes(kit::ImagePickerController::libraryDirectory() / name),
            fileBytes(VideoManager::getVideoPathWithName(name)));
    // Lets the export screen finish closing back to the list.
    settle();
    EXPECT_EQ(visibleScreen(), list);

    // A second export of the same movie keeps the first copy and adds another.
    tap(*list->exportButton());
    settle();
    exporter = visible<ExportVideoViewController>();
    // Row 2 is 1418000100 again. Its second copy gets a "-1" suffix and sorts before the first
    // copy, because '-' comes before '.'.
    tap(*switchAt(2));
    save();
    EXPECT_EQ(albumItems(),
        (std::vector<std::string> { "1418000100-1.mov", "1418000100.mov", "1418000200.mov", "1418000300.mov" }));
}

TEST_F(ExportVideoScreenTest, AMissingMovieOrAFullDiskIsReportedAndNoRecordingIsTouched)
{
    // In the missing case, the newest movie is deleted and rows 0 and 2 are marked, so only
    // 1418000100 can be copied. In the full-disk case, 4096 bytes is less than the 3 MiB recording
    // but more than either small one, so only the two small movies are expected.
    struct Case {
        const char* name;
        bool newestMissing;
        std::uint64_t freeSpace;
        std::vector<int> rows;
        std::vector<std::string> copied;
        const char* error;
    };
    // Rows, newest first: 1418000300 (1000 bytes), 1418000200 (2000), 1418000100 (3 MiB).
    const Case cases[] = {
        { "missing movie", true, std::uint64_t(1) << 40, { 0, 2 }, { "1418000100.mov" }, "视频文件已丢失" },
        { "full disk", false, 4096, { 0, 1, 2 }, { "1418000200.mov", "1418000300.mov" }, "存储空间已满!" },
    };
    openExport();
    // The big movie's bytes are read once, so each case can show the source was left unchanged.
    std::string big = fileBytes(VideoManager::getVideoPathWithName("1418000100.mov"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The album is emptied before each case, so albumItems lists only that case's copies.
        fs::remove_all(kit::ImagePickerController::libraryDirectory());
        fs::path newest = VideoManager::getVideoPathWithName("1418000300.mov");
        if (c.newestMissing)
            fs::remove(newest);
        else
            std::ofstream(newest, std::ios::binary) << std::string(1000, 'n');
        kit::SavedPhotosAlbum::setFreeSpaceFunction([c](const fs::path&) { return c.freeSpace; });
        // Each save closes the screen, so it is reopened for every case after the first.
        if (!visible<ExportVideoViewController>()) {
            tap(*list->exportButton());
            settle();
            exporter = visible<ExportVideoViewController>();
            ASSERT_TRUE(exporter);
        }
        for (int row : c.rows)
            tap(*switchAt(row));
        save();
        EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Error);
        EXPECT_EQ(kit::ProgressHUD::status(), c.error);
        EXPECT_EQ(albumItems(), c.copied) << "no partial copy is left behind";
        EXPECT_EQ(fileBytes(VideoManager::getVideoPathWithName("1418000100.mov")), big) << "the original is intact";
        // All three records remain, including the one whose movie was missing.
        EXPECT_EQ(Zun_Application::sharedApplication().readRecords().size(), 3u);
        EXPECT_EQ(marks(), (std::vector<std::int32_t> { 0, 0, 0 }));
        settle();
        EXPECT_EQ(visibleScreen(), list);
    }
}

}
}
