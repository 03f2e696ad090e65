// The watch history as a person sees it: the records of the local history split at the
// moment the screen loaded into "今天" and "更早", one record per video at its latest
// viewing, a row that opens its video with the record, and counts changed on the video
// page shown when the history appears again.

#include "Common/SQLManager/HistoryManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Video/HistoryViewController.h"
#include "Model/Record/HistoryObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/VideoListCell.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Text.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "support/ScreenFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace zun::test {
namespace {

class HistoryScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The default opener is replaced with one that records each requested video page, so taps
        // can be checked without a real player.
        GameVideoView::setDefaultOpenVideoPage(
            [this](const GameVideoView::VideoPage& page) { openedVideos.push_back(page); });
    }
    void TearDown() override
    {
        // This restores an empty opener so the lambda, which captures this, is not used after the
        // fixture is gone.
        GameVideoView::setDefaultOpenVideoPage({});
        ScreenFixture::TearDown();
    }
    // Stores a viewing of the video that long ago (or at the given text).
    static void watch(const std::string& vid, std::optional<double> secondsAgo, const std::string& lastTime = {})
    {
        HistoryObject record;
        record.vid = vid;
        record.title = "视频" + vid;
        record.nickname = "作者";
        record.gamename = "游戏";
        record.view_count = 7;
        record.good_count = 1;
        // With seconds given, the stored time is now minus that many seconds, so 86400 is exactly
        // one day earlier; otherwise the text is stored unchanged.
        record.lastTime = secondsAgo ? kit::timeStamp(kit::Clock::current().now() - *secondsAgo) : lastTime;
        Zun_Application::sharedApplication().saveHistoryData(record);
    }
    static std::vector<std::string> titles(const std::vector<std::shared_ptr<HistoryObject>>& records)
    {
        std::vector<std::string> out;
        for (const auto& record : records)
            out.push_back(record->title.value_or(""));
        return out;
    }
    void layout()
    {
        // Layout runs only when a window is shown, and it is needed before cells and their texts
        // can be found.
        if (auto shown = window())
            shown->layoutIfNeeded();
    }

    std::vector<GameVideoView::VideoPage> openedVideos;
};

TEST_F(HistoryScreenTest, SplitsTheRecordsAtTwentyFourHoursBeforeTheScreenLoaded)
{
    struct SplitCase {
        const char* name;
        std::vector<std::pair<std::string, std::optional<double>>> viewings;
        std::vector<std::string> today;
        std::vector<std::string> earlier;
        std::vector<const char*> headers;
    };
    // 86400 seconds lands in 更早 while 86399 stays in 今天, so the split is exactly one day before
    // the load, and a stored text such as 昨天 counts as earlier.
    const SplitCase cases[] = {
        { "only older records", { { "1", 100000 }, { "2", 86400 } }, {}, { "视频1", "视频2" }, { "更早" } },
        { "only recent records", { { "1", 10 }, { "2", 86399 } }, { "视频1", "视频2" }, {}, { "今天" } },
        { "both, a time that is no number counting as long ago",
            { { "1", 5 }, { "2", std::nullopt }, { "3", 90000 }, { "4", 60 } }, { "视频1", "视频4" },
            { "视频2", "视频3" }, { "今天", "更早" } },
        { "nothing watched", {}, {}, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every stored record is deleted first so that the viewings of one case do not carry over
        // into the next.
        for (const auto& record : Zun_Application::sharedApplication().readHistory())
            HistoryManager::sharedInstance().deleteHistoryObjectByVid(record->vid.value_or(""));
        for (const auto& [vid, ago] : c.viewings)
            watch(vid, ago, "昨天");
        auto screen = show(HistoryViewController::create());
        layout();
        EXPECT_TRUE(findText("播放历史"));
        EXPECT_EQ(titles(screen->dataList1()), c.today);
        EXPECT_EQ(titles(screen->dataList2()), c.earlier);
        // There is one section per header, so an empty history has no sections at all.
        EXPECT_EQ(screen->baseTableView()->numberOfSections(), static_cast<int>(c.headers.size()));
        for (std::size_t s = 0; s < c.headers.size(); ++s) {
            auto header = screen->baseTableView()->headerViewForSection(static_cast<int>(s));
            // A 今天 section must use the screen's recentView as its header, and a 更早 section its
            // oldView.
            EXPECT_EQ(header, std::string(c.headers[s]) == "今天" ? screen->recentView() : screen->oldView());
        }
        for (const auto& title : c.today)
            EXPECT_TRUE(findText(title)) << title;
        if (c.headers.size() == 2)
            renderPNG();
    }
}

TEST_F(HistoryScreenTest, AVideoWatchedAgainMovesToItsLatestViewingAndARowOpensItsRecord)
{
    watch("1", 100);
    watch("2", 50);
    watch("1", 10);
    auto screen = show(HistoryViewController::create());
    layout();
    // Video 1 was watched at 100 and again at 10 seconds ago, so it keeps a single record placed
    // after video 2.
    ASSERT_EQ(titles(screen->dataList1()), (std::vector<std::string> { "视频2", "视频1" }));

    tap("视频1");
    ASSERT_EQ(openedVideos.size(), 1u);
    EXPECT_EQ(openedVideos[0].vid, "1");
    // Row 1 of today's list is video 1, so the opened page must carry that same record object.
    auto record = screen->dataList1()[1];
    EXPECT_EQ(openedVideos[0].vObj, record);

    // The video page gets a flower and writes it into the record; back on the history the
    // row shows it.
    auto page = BaseViewController::create();
    screen->navigationController()->pushViewController(page, true);
    settle();
    // The record is changed while another page is on top, as the video page would do, so only the
    // refresh on reappearing can show it.
    record->good_count = 2;
    screen->navigationController()->popViewControllerAnimated(true);
    settle();
    layout();
    auto cell = std::dynamic_pointer_cast<VideoListCell>(screen->baseTableView()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(cell);
    // The row reads the view count 7 and the new flower count 2 from the shared record.
    EXPECT_EQ(cell->otherLab()->text(), "人气:7   鲜花:2");
}

}
}
