// Every row and tile that shows a number from an answer (a duration, a count), fed the
// extremes an answer can carry through the answer mapping as the lists feed them: each label
// shows a whole number, never a negative one, never one cut short for its width, and the
// ordinary values as they always read.

#include "Controller/Discover/GamePlayerCell.h"
#include "Model/Dynamic/DynamicItem.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotUserItem.h"
#include "Model/Record/HistoryObject.h"
#include "Model/User/FriendsItem.h"
#include "Model/User/NearbyUserItem.h"
#include "Model/User/UserBody.h"
#include "Model/Video/VideoItem.h"
#include "View/Cell/DynamicCell.h"
#include "View/Cell/Follows_FansCell.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/MyGameListCell.h"
#include "View/Cell/PeopleListCell.h"
#include "View/Cell/VideoListCell.h"
#include "View/CustomView/BoutiqueVideoView.h"
#include "app/View/VideoViewFixture.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

#include <functional>
#include <limits>
#include <string>

namespace zun::test {
namespace {

using json = nlohmann::json;

// A number an answer may carry, and what each kind of label shows of it.
struct Extreme {
    const char* name;
    json value;
    // A duration in seconds, and a count kept in a signed, an unsigned or a text field.
    const char* duration;
    const char* count;
    const char* unsignedCount;
    const char* textCount;
    // Whether the number is beyond any real one, so that every label must show it whole.
    bool beyond;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

const Extreme kExtremes[] = {
    { "1e300", 1e300, "999:59", "1亿+", "0", "1亿+", true },
    { "9.3e18", 9.3e18, "999:59", "1亿+", "0", "1亿+", true },
    { "2^63", 9223372036854775808.0, "999:59", "1亿+", "0", "1亿+", true },
    { "infinity", kInfinity, "999:59", "1亿+", "0", "1亿+", true },
    { "NaN", kNaN, "00:00", "0", "0", "0", true },
    { "-1", -1, "00:00", "0", "0", "0", true },
    { "0", 0, "00:00", "0", "0", "0", false },
    { "a minute", 65.7, "01:05", "65", "65", "65", false },
    { "an hour", 3725, "62:05", "3725", "3725", "3725", false },
    { "the most shown", 99999999, "999:59", "99999999", "99999999", "99999999", false },
    { "a hundred million", 100000000, "999:59", "1亿+", "1亿+", "1亿+", true },
};

// A label of a row or tile: made from an answer's dictionary that holds the number in its
// fields, the label that shows it, and the text it should read.
struct NumberLabel {
    const char* name;
    std::function<std::shared_ptr<kit::Label>(kit::View& host, const json& value)> show;
    std::function<std::string(const Extreme&)> text;
    // How far past its label the longest text of a number may run: the thumbnail's duration
    // label is 30 points wide, and three digits of minutes ("100:00" and up: the minutes
    // are not capped at 59) are half a point wider.
    double slack = 0;
};

template<typename T> std::shared_ptr<T> fromAnswer(const json& dictionary)
{
    return BaseObject::withDictionary<T>(dictionary);
}

template<typename V> std::shared_ptr<V> placed(kit::View& host, std::shared_ptr<V> view, kit::Rect frame)
{
    view->setFrame(frame);
    host.addSubview(view);
    view->layoutIfNeeded();
    return view;
}

std::shared_ptr<VideoListCell> videoRow(kit::View& host, const std::shared_ptr<BaseObject>& item)
{
    auto row = placed(host, VideoListCell::create(), { 0, 0, 320, VideoListCell::kRowHeight });
    row->updateCellInfoWithItem(item);
    return row;
}

std::shared_ptr<DynamicCell> dynamicRow(kit::View& host, const json& value)
{
    auto item = fromAnswer<DynamicItem>({ { "id", "1" }, { "d_type", "2" }, { "title", "第一关" },
        { "create_time", "0" }, { "flower", value }, { "pop", value }, { "length", value } });
    auto row = placed(host, DynamicCell::create(), { 0, 0, 320, DynamicCell::getCellHeightWithDynamicItem(*item) });
    row->updateCellWithDynamicItem(item, 0, 1);
    return row;
}

std::shared_ptr<BoutiqueVideoView> boutiqueTile(kit::View& host, const json& value)
{
    auto tile = placed(host, BoutiqueVideoView::create(), { 10, 10, 145, 135 });
    tile->updateContentViewWithData(
        fromAnswer<VideoItem>({ { "vid", "1" }, { "view_count", value }, { "length", value } }));
    return tile;
}

const NumberLabel kLabels[] = {
    { "a video row's thumbnail",
        [](kit::View& host, const json& value) {
            return videoRow(host, fromAnswer<VideoItem>({ { "length", value } }))->gameVideo()->duration();
        },
        [](const Extreme& e) { return std::string(e.duration); }, 0.6 },
    { "a video row's counts",
        [](kit::View& host, const json& value) {
            return videoRow(host, fromAnswer<VideoItem>({ { "view_count", value }, { "good_count", value } }))
                ->otherLab();
        },
        [](const Extreme& e) { return std::string("人气:") + e.count + "   鲜花:" + e.count; } },
    { "a history row's thumbnail, its length kept as text",
        [](kit::View& host, const json& value) {
            return videoRow(host, fromAnswer<HistoryObject>({ { "videodura", value } }))->gameVideo()->duration();
        },
        [](const Extreme& e) { return std::string(e.duration); }, 0.6 },
    { "a dynamic's thumbnail",
        [](kit::View& host, const json& value) { return dynamicRow(host, value)->game()->duration(); },
        [](const Extreme& e) { return std::string(e.duration); }, 0.6 },
    { "a dynamic's counts", [](kit::View& host, const json& value) { return dynamicRow(host, value)->others(); },
        [](const Extreme& e) { return std::string("鲜花:") + e.count + "  人气:" + e.count; } },
    { "a featured video's thumbnail",
        [](kit::View& host, const json& value) { return boutiqueTile(host, value)->gameVideoView()->duration(); },
        [](const Extreme& e) { return std::string(e.duration); }, 0.6 },
    { "a featured video's views", [](kit::View& host, const json& value) { return boutiqueTile(host, value)->hot(); },
        [](const Extreme& e) { return std::string("人气: ") + e.count; } },
    { "a game row's players",
        [](kit::View& host, const json& value) {
            auto row = placed(host, MyGameListCell::create(), { 0, 0, 320, 75 });
            row->updateCellWithGameItem(fromAnswer<GameItem>({ { "gid", "1" }, { "player_nums", value } }));
            return row->numOfPerson();
        },
        [](const Extreme& e) { return std::string(e.count) + "人在玩"; } },
    { "a ranked user's fans",
        [](kit::View& host, const json& value) {
            auto row = placed(host, PeopleListCell::create(), { 0, 0, 320, 75 });
            row->updateCellWithHotUserItem(*fromAnswer<HotUserItem>({ { "uid", "1" }, { "fans_count", value } }));
            return row->others();
        },
        [](const Extreme& e) { return std::string("粉丝:") + e.unsignedCount; } },
    { "a listed user's fans, kept as text",
        [](kit::View& host, const json& value) {
            auto row = placed(host, PeopleListCell::create(), { 0, 0, 320, 75 });
            row->updateCellWithFrientsItem(*fromAnswer<FriendsItem>({ { "uid", "1" }, { "fans_count", value } }));
            return row->others();
        },
        [](const Extreme& e) { return std::string("粉丝:") + e.textCount; } },
    { "a nearby player's fans",
        [](kit::View& host, const json& value) {
            auto row = placed(host, GamePlayerCell::create(), { 0, 0, 320, 75 });
            row->updateCellInfoWithItem(*fromAnswer<NearbyUserItem>({ { "uid", "1" }, { "fans_num", value } }));
            return row->fans();
        },
        [](const Extreme& e) { return std::string("粉丝:") + e.unsignedCount; } },
    { "the own follows",
        [](kit::View& host, const json& value) {
            auto row = placed(host, Follows_FansCell::create(), { 0, 0, 320, 40 });
            auto me = fromAnswer<UserBody>({ { "follows_count", value }, { "fans_count", value } });
            row->setFollows(me->follows_count, me->fans_count, 0);
            row->layoutIfNeeded();
            return row->follow()->titleLabel();
        },
        [](const Extreme& e) { return std::string("关注(") + e.unsignedCount + ")"; } },
};

class ShownNumbersTest : public VideoViewFixture { };

TEST_F(ShownNumbersTest, EveryLabelShowsTheExtremesOfAnAnswerAsAWholeNumberItHolds)
{
    for (const auto& label : kLabels) {
        for (const auto& extreme : kExtremes) {
            SCOPED_TRACE(std::string(label.name) + " with " + extreme.name);
            auto host = kit::View::create({ 0, 64, 320, 504 });
            screen->view()->addSubview(host);
            auto shown = label.show(*host, extreme.value);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->text(), label.text(extreme));
            // A number beyond any real one is shown whole, not cut short by the label's end.
            if (extreme.beyond) {
                double width = kit::TextLayout(shown->text(), shown->font(), 0).size().width;
                EXPECT_LE(width, shown->frame().width() + label.slack) << shown->text();
            }
            host->removeFromSuperview();
        }
    }
}

}
}
