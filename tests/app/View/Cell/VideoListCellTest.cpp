#include "View/Cell/VideoListCell.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Video/CollectionItem.h"
#include "Model/Video/VideoItem.h"
#include "View/Cell/GameVideoView.h"
#include "app/View/VideoViewFixture.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

using zun::BaseObject;
using zun::CollectionItem;
using zun::GameVideoView;
using zun::HistoryObject;
using zun::VideoItem;
using zun::VideoListCell;

namespace {

class VideoListCellTest : public zun::test::VideoViewFixture {
protected:
    void SetUp() override
    {
        VideoViewFixture::SetUp();
        kit::Settings::set("mediaBaseURL", server().url(""));
        // Each path answered here is the thumbnail that one of the cases expects, and each is a
        // 300 by 170 picture.
        server().answer("/media/v.png", pictureAnswer(300, 170));
        server().answer("/media/c.png", pictureAnswer(300, 170));
        server().answer("/media/h.png", pictureAnswer(300, 170));
    }

    std::shared_ptr<VideoListCell> row(double y)
    {
        auto cell = VideoListCell::create(kit::TableViewCellStyle::Default, "video");
        // The caller passes y in steps of kRowHeight, so rows stack without overlapping on the
        // screen that renderPNG draws.
        cell->setFrame({ 0, y, 320, VideoListCell::kRowHeight });
        screen->view()->addSubview(cell);
        return cell;
    }

    struct Shown {
        std::string title, time, user, game, other;
    };
    static Shown shown(const VideoListCell& cell)
    {
        return { cell.titleLab()->text(), cell.timeLab()->text(), cell.userLab()->text(), cell.gameLab()->text(),
            cell.otherLab()->text() };
    }
};

TEST_F(VideoListCellTest, LinesAreLaidOutBesideTheThumbnailAndStartEmpty)
{
    auto cell = row(0);
    const double w = 320;
    // The thumbnail sits 10 points in from the top and left, and its mask must not carry
    // FlexibleTopMargin.
    EXPECT_EQ(cell->gameVideo()->frame(), (kit::Rect { 10, 10, 150, 85 }));
    EXPECT_EQ(cell->gameVideo()->autoresizingMask() & kit::View::FlexibleTopMargin, 0u);
    struct Line {
        std::shared_ptr<kit::Label> label;
        double y;
        double fontSize;
        kit::Color color;
    };
    const kit::Color grey = kit::Color::white(0.5);
    // The lines run 20 points apart from 2.5 down, each 20 high. All start at x 170, which is 10 +
    // 150 + 10 past the thumbnail, and are w - 180 wide (140 at 320), leaving 10 points on the
    // right.
    const Line lines[] = {
        { cell->titleLab(), 2.5, 14, kit::Color::black() },
        { cell->timeLab(), 22.5, 12, grey },
        { cell->userLab(), 42.5, 12, kit::Color::rgb255(154, 26, 17) },
        { cell->gameLab(), 62.5, 12, grey },
        { cell->otherLab(), 82.5, 12, grey },
    };
    for (const auto& line : lines) {
        EXPECT_EQ(line.label->frame(), (kit::Rect { 170, line.y, w - 180, 20 })) << line.y;
        EXPECT_EQ(line.label->font(), kit::Font::systemFont(line.fontSize)) << line.y;
        EXPECT_EQ(line.label->textColor(), line.color) << line.y;
        EXPECT_EQ(line.label->textAlignment(), kit::TextAlignment::Left) << line.y;
        EXPECT_EQ(line.label->text(), "") << line.y;
        EXPECT_EQ(line.label->superview(), cell->contentView()) << line.y;
    }
}

TEST_F(VideoListCellTest, EachKindOfEntryFillsTheSameLinesFromItsOwnFields)
{
    struct Case {
        std::shared_ptr<BaseObject> item;
        const char* thumbnailPath;
        std::optional<std::string> videoUrl;
        const char* duration;
        Shown lines;
    };
    const std::string media = server().url("");
    // The cases use different fields for the same lines. The video case takes its address from
    // video and its picture from image over video_img. The collection case takes url and
    // video_img, and its counts from pop and flower. The history case takes an absolute videourl
    // and imgurl, videodura and gamename. Numbers come both as strings and as numbers. Durations
    // drop the fraction: 65.7 reads "01:05", 59.9 reads "00:59", and 3600 reads "60:00" because
    // minutes are not capped at 59.
    const Case cases[] = {
        { model<VideoItem>(R"({"vid":"11","title":"第一关","video":"/v/11.mp4","url":"/u/11","image":"/media/v.png",
              "video_img":"/media/other.png","length":65.7,"ctime":"1418616005","nickname":"阿祖","game":"保卫萝卜",
              "view_count":"120","good_count":7})"),
            "/media/v.png", media + "/v/11.mp4", "01:05",
            { "第一关", "2014-12-15 12:00:05", "阿祖", "游戏:保卫萝卜", "人气:120   鲜花:7" } },
        { model<CollectionItem>(R"({"vid":"12","title":"第二关","url":"/u/12","video_img":"/media/c.png",
              "length":"3600","ctime":1418616005,"nickname":"小明","game":"神庙逃亡","pop":5,"flower":"9"})"),
            "/media/c.png", media + "/u/12", "60:00",
            { "第二关", "2014-12-15 12:00:05", "小明", "游戏:神庙逃亡", "人气:5   鲜花:9" } },
        { model<HistoryObject>(R"({"vid":"13","title":"第三关","videourl":"http://v.example/13.mp4",
              "imgurl":")"
              + media + R"(/media/h.png","videodura":"59.9","lastTime":"1418616005","nickname":"老王",
              "gamename":"愤怒的小鸟","view_count":3,"good_count":0})"),
            "/media/h.png", "http://v.example/13.mp4", "00:59",
            { "第三关", "2014-12-15 12:00:05", "老王", "游戏:愤怒的小鸟", "人气:3   鲜花:0" } },
    };
    double y = 0;
    for (const auto& c : cases) {
        auto cell = row(y);
        y += VideoListCell::kRowHeight;
        cell->updateCellInfoWithItem(c.item);
        const auto lines = shown(*cell);
        EXPECT_EQ(lines.title, c.lines.title);
        EXPECT_EQ(lines.time, c.lines.time);
        EXPECT_EQ(lines.user, c.lines.user);
        EXPECT_EQ(lines.game, c.lines.game);
        EXPECT_EQ(lines.other, c.lines.other);
        const auto& video = cell->gameVideo();
        EXPECT_EQ(video->videoObj(), c.item);
        EXPECT_EQ(video->title(), c.lines.title);
        EXPECT_EQ(video->videoUrl(), c.videoUrl) << c.lines.title;
        EXPECT_EQ(video->duration()->text(), c.duration);
        // The thumbnail loads asynchronously, so the test waits for it before counting exactly one
        // request to its path.
        ASSERT_TRUE(runUntil([&] { return video->image() != nullptr; })) << c.thumbnailPath;
        EXPECT_EQ(server().requestsTo(c.thumbnailPath).size(), 1u) << c.thumbnailPath;
    }
    EXPECT_EQ(findAll<VideoListCell>().size(), 3u);
    renderPNG();
}

TEST_F(VideoListCellTest, AnEntryOfAnotherClassOnlyBecomesTheThumbnailsObject)
{
    auto cell = row(0);
    auto video = model<VideoItem>(R"({"vid":"11","title":"第一关","video":"v.mp4","length":5})");
    // An item of a known class fills the row first, so the next step can check what survives an
    // entry of another class.
    cell->updateCellInfoWithItem(video);
    const auto before = shown(*cell);
    auto other = std::make_shared<BaseObject>();
    cell->updateCellInfoWithItem(other);
    // Only the thumbnail's object is replaced. Its vid, the labels and the duration keep the
    // values of the earlier video.
    EXPECT_EQ(cell->gameVideo()->videoObj(), other);
    EXPECT_EQ(cell->gameVideo()->vid(), "11");
    EXPECT_EQ(shown(*cell).title, before.title);
    EXPECT_EQ(shown(*cell).other, before.other);
    EXPECT_EQ(cell->gameVideo()->duration()->text(), "00:05");
}

TEST_F(VideoListCellTest, SelectingTheRowAndTappingItsThumbnailOpenTheSamePage)
{
    std::vector<GameVideoView::VideoPage> opened;
    auto cell = row(0);
    cell->gameVideo()->setOpenVideoPage([&](const GameVideoView::VideoPage& page) { opened.push_back(page); });
    auto item = model<CollectionItem>(R"({"vid":"12","title":"第二关","url":"u.mp4"})");
    cell->updateCellInfoWithItem(item);
    // What a screen does when the row is selected.
    cell->gameVideo()->touchesEnded({}, nullptr);
    // One page comes from the direct touchesEnded call and one from a real tap, and both must
    // carry the same object, vid and address.
    tap(*cell->gameVideo());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].vObj, item);
    EXPECT_EQ(opened[1].vObj, item);
    EXPECT_EQ(opened[0].vid, opened[1].vid);
    EXPECT_EQ(opened[0].videoUrl, opened[1].videoUrl);
    EXPECT_EQ(opened[0].title, "第二关");
}

}
