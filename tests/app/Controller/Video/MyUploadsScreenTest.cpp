// My uploads as a player uses it: the user's videos in one answer with their rows, a row
// that opens the video's page, a deletion whose row goes before the server answers, and a
// refused or failed list that shows the error and keeps the rows.

#include "Controller/Video/MyUploadsViewController.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/VideoListCell.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "support/ScreenFixture.h"

namespace zun::test {
namespace {

// A canned list answer with code 1 and two videos; the tests rely on 第一关 (vid 11) being row 0 and
// 第二关 (vid 12) row 1.
constexpr const char* kTwoVideos = R"({"code":1,"body":[
    {"vid":"11","title":"第一关","ctime":"1418000000","length":75,"game":"消消乐","view_count":3,"good_count":1},
    {"vid":"12","title":"第二关","ctime":"1418000100","length":61,"game":"消消乐","view_count":0,"good_count":0}]})";

class MyUploadsScreenTest : public ScreenFixture {
protected:
    void TearDown() override
    {
        // Clears the open-page hook a test may set, so a capture closure holding test locals does
        // not outlive that test.
        GameVideoView::setDefaultOpenVideoPage({});
        ScreenFixture::TearDown();
    }

    std::shared_ptr<MyUploadsViewController> showUploads()
    {
        // The list is asked for as user 7, and its answer is registered before the screen shows,
        // so the first request already finds it.
        signIn("7");
        answer("/Video/getMyVideoAPI", kTwoVideos);
        auto uploads = show(MyUploadsViewController::create());
        // The request is checked to carry the signed-in user's id, 7, as its uid.
        auto sent = waitForRequest("/Video/getMyVideoAPI");
        EXPECT_EQ(sent.queryValue("uid"), "7");
        EXPECT_TRUE(shows("第一关"));
        return uploads;
    }

    // The table lays out its new rows when the window is next drawn or touched; the test
    // lays it out as the window would.
    bool shows(std::string_view text)
    {
        return runUntil([&] {
            // Without this layout a row whose data has arrived but whose cell is not yet made
            // would not be found by its text.
            window()->layoutIfNeeded();
            return findText(text) != nullptr;
        });
    }

    // Counts rows from the table's data source, so it is right even before the cells are laid out.
    int rows(MyUploadsViewController& uploads) { return uploads.baseTableView()->numberOfRowsInSection(0); }
};

// The row titles come from this answer, so the tests expect rows and a footer only as far as its
// two videos reach.
TEST_F(MyUploadsScreenTest, TheUploadedVideosShowAsVideoRowsAndOpenTheirPage)
{
    auto uploads = showUploads();
    EXPECT_TRUE(findText("我的上传"));
    EXPECT_TRUE(shows("第二关"));
    EXPECT_EQ(rows(*uploads), 2);
    auto table = uploads->baseTableView();
    // The table starts below the 64-point top bar and fills the rest of the 568-point-high screen.
    EXPECT_EQ(table->frame(), (kit::Rect { 0, 64, 320, 568 - 64 }));
    // Each row is 105 high, so the second one starts at y 105.
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, 1 }), (kit::Rect { 0, 105, 320, 105 }));
    auto cell = std::dynamic_pointer_cast<VideoListCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->gameVideo()->frame(), (kit::Rect { 10, 10, 150, 85 }));
    EXPECT_EQ(cell->gameLab()->text(), "游戏:消消乐");
    // The footer counts as shown only when it exists and is attached to a view.
    EXPECT_FALSE(uploads->refreshFootView() && uploads->refreshFootView()->superview())
        << "the list has no further pages";
    renderPNG();

    std::optional<std::string> opened;
    // The hook records the vid instead of opening a page, so the tap can be checked without a new
    // screen.
    GameVideoView::setDefaultOpenVideoPage([&](const GameVideoView::VideoPage& page) { opened = page.vid; });
    tap("第二关");
    EXPECT_EQ(opened, "12");
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "the row is deselected";
}

TEST_F(MyUploadsScreenTest, DeletingRemovesTheRowBeforeTheServerAnswers)
{
    auto uploads = showUploads();
    // The deletion's answer is held so the row's removal can be seen before any answer comes.
    server().hold(apiRoute("/Video/delMyVideoAPI"), StandInAnswer::json(R"({"code":1})"));
    auto table = uploads->baseTableView();
    ASSERT_TRUE(table->showDeleteConfirmationForRowAtIndexPath({ 0, 0 }));
    auto cell = table->cellForRowAtIndexPath({ 0, 0 });
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "删除");
    tap(*cell->deleteConfirmationButton());
    EXPECT_EQ(rows(*uploads), 1);
    window()->layoutIfNeeded();
    EXPECT_FALSE(findText("第一关"));
    auto sent = waitForRequest("/Video/delMyVideoAPI");
    EXPECT_EQ(sent.queryValue("uid"), "7");
    // vid 11 is the first video of kTwoVideos, the row that was deleted.
    EXPECT_EQ(sent.queryValue("vid"), "11");
    server().release();
    settle();
    // Releasing the answer neither brings the row back nor removes the other.
    EXPECT_EQ(rows(*uploads), 1);
}

TEST_F(MyUploadsScreenTest, ARefusedOrFailedListShowsTheErrorAndKeepsTheRows)
{
    auto uploads = showUploads();
    // Refused is code 0 with an empty body, failed is HTTP 500; both must show the error and keep
    // the two rows.
    for (bool refused : { true, false }) {
        SCOPED_TRACE(refused ? "refused" : "failed");
        settle();
        server().clearAnswers();
        if (refused)
            answer("/Video/getMyVideoAPI", R"({"code":0,"body":[]})");
        else
            server().fail(apiRoute("/Video/getMyVideoAPI"), 500);
        uploads->reloadData();
        EXPECT_TRUE(waitForText("网络错误"));
        EXPECT_EQ(rows(*uploads), 2);
        EXPECT_TRUE(shows("第一关"));
    }
}

}
}
