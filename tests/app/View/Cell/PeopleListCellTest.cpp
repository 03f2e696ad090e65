// The shared user row as the list screens show it: where its head and lines sit, what
// each kind of item writes into them (a comment spreading over the lines its content
// needs), that an item of another kind leaves a reused row alone, and the follow button.

#include "View/Cell/PeopleListCell.h"
#include "Common/CustomTools.h"
#include "Model/Game/HotUserItem.h"
#include "Model/User/AddressFriendsItem.h"
#include "Model/User/FriendsItem.h"
#include "Model/Video/VideoCommentItem.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "support/ScreenFixture.h"
#include "support/TextEdges.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zun::test {
namespace {

using Maker = std::function<std::shared_ptr<BaseObject>(const nlohmann::json&)>;

// Wraps the model's dictionary constructor for one item type, so items of different models can
// share one case table as base objects.
template<typename T> Maker maker()
{
    return [](const nlohmann::json& dictionary) { return BaseObject::withDictionary<T>(dictionary); };
}

// Everything a row shows for an item: its three lines and the head's uid and nickname. The head's
// fields are optional because a ranked user without a nickname leaves the head's nickname empty.
// The defaulted comparison checks all five at once.
struct Shown {
    std::string nick, des, others;
    std::optional<std::string> uid, nickname;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shownBy(const PeopleListCell& cell)
{
    return { cell.nick()->text(), cell.des()->text(), cell.others()->text(), cell.headView()->uid(),
        cell.headView()->nickname() };
}

class PeopleListCellTest : public ScreenFixture {
protected:
    // The rows are added straight onto a bare view controller's view shown as root, not into a
    // table, so each row's frame is exactly the one the test gives.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        screen = kit::ViewController::create();
        showRoot(screen);
    }
    std::shared_ptr<PeopleListCell> addRow(double y, double height)
    {
        auto cell = PeopleListCell::create(kit::TableViewCellStyle::Default, "people");
        cell->setFrame({ 0, y, 320, height });
        screen->view()->addSubview(cell);
        return cell;
    }
    // The comment time is built from the fixture's clock, so its relative text, such as three
    // minutes before now, comes out exact.
    std::string minutesAgo(int minutes) { return kit::timeStamp(clock().now() - minutes * 60.0); }

    std::shared_ptr<kit::ViewController> screen;
};

TEST_F(PeopleListCellTest, TheHeadAndThreeLinesSitWhereTheListsExpectThem)
{
    auto cell = addRow(64, 75);
    ASSERT_EQ(cell->headView()->superview(), cell->contentView());
    EXPECT_EQ(cell->headView()->frame(), (kit::Rect { 10, 0, 55, 55 }));
    EXPECT_EQ(cell->headView()->autoresizingMask(), kit::View::FlexibleTopMargin | kit::View::FlexibleBottomMargin);
    // The head takes no touches, so a tap on it reaches the row itself.
    EXPECT_FALSE(cell->headView()->isUserInteractionEnabled());
    EXPECT_NE(cell->headView()->image(), nullptr); // the normal style's background

    struct Case {
        const char* name;
        std::shared_ptr<kit::Label> label;
        double y;
        double fontSize;
        kit::Color colour;
    } cases[] = {
        { "nick", cell->nick(), 10, 17, kit::Color::rgb255(154, 26, 17) },
        { "des", cell->des(), 30, 14, kit::Color::black() },
        { "others", cell->others(), 50, 14, kit::Color::white(0.5) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three lines start 75 points in and are 205 points wide, ending 40 points before the
        // right end of a 320-point row; they differ only in their top.
        EXPECT_EQ(c.label->frame(), (kit::Rect { 75, c.y, 320 - 115, 20 }));
        EXPECT_EQ(c.label->font(), kit::Font::systemFont(c.fontSize));
        EXPECT_EQ(c.label->textColor(), c.colour);
        EXPECT_EQ(c.label->text(), "");
        EXPECT_EQ(c.label->autoresizingMask(), kit::View::FlexibleBottomMargin);
        EXPECT_EQ(c.label->superview(), cell->contentView());
    }
}

TEST_F(PeopleListCellTest, EachKindOfItemFillsTheHeadAndTheLines)
{
    struct Case {
        const char* name;
        Maker make;
        nlohmann::json dictionary;
        Shown shown;
    } cases[] = {
        { "a list user", maker<FriendsItem>(),
            { { "uid", "8" }, { "nickname", "小红" }, { "signature", "爱玩" }, { "fans_count", "12" },
                { "userface", "/f/8.png" } },
            { "小红", "爱玩", "粉丝:12", "8", "小红" } },
        { "a list user without fans or signature", maker<FriendsItem>(), { { "uid", "9" }, { "nickname", "小白" } },
            { "小白", "", "粉丝:", "9", "小白" } },
        { "a ranked user", maker<HotUserItem>(),
            { { "uid", "3" }, { "nickname", "大神" }, { "signature", "第一" }, { "fans_count", 1024 } },
            { "大神", "第一", "粉丝:1024", "3", "大神" } },
        { "a ranked user without fans", maker<HotUserItem>(), { { "uid", "4" } },
            { "", "", "粉丝:0", "4", std::nullopt } },
        { "a comment", maker<VideoCommentItem>(),
            { { "uid", "5" }, { "nickname", "甲" }, { "content", "好玩" }, { "ctime", minutesAgo(3) } },
            { "甲", "好玩", "3 分钟前", "5", "甲" } },
        { "a reply", maker<VideoCommentItem>(),
            { { "uid", "5" }, { "nickname", "甲" }, { "tonickname", "乙" }, { "content", "对" },
                { "ctime", minutesAgo(2 * 60) } },
            { "甲 回复 乙", "对", "2 小时前", "5", "甲" } },
        { "a comment with an empty reply name", maker<VideoCommentItem>(),
            { { "uid", "5" }, { "nickname", "甲" }, { "tonickname", "" }, { "content", "嗯" },
                { "ctime", minutesAgo(0) } },
            { "甲", "嗯", "0 秒前", "5", "甲" } },
    };
    // One reused row shows every item in turn: each update sets all of its texts.
    auto cell = addRow(64, 75);
    // The same row is updated with every case in turn, so a text left over from an earlier item
    // would make a later case fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = c.make(c.dictionary);
        cell->updateCellInfoWithItem(item);
        EXPECT_EQ(shownBy(*cell), c.shown);
        // The head loads the answer's address, the media base put in front by the model.
        if (c.dictionary.contains("userface"))
            EXPECT_EQ(cell->headView()->headImageUrl(), server().url(c.dictionary["userface"].get<std::string>()));
        else
            EXPECT_EQ(cell->headView()->headImageUrl(), "");
    }
}

// An address-book user, a bare base object and a null item each leave the row exactly as the list
// user set it.
TEST_F(PeopleListCellTest, AnItemOfAnotherKindLeavesAReusedRowShowingItsUser)
{
    auto cell = addRow(64, 75);
    cell->updateCellInfoWithItem(BaseObject::withDictionary<FriendsItem>(
        { { "uid", "8" }, { "nickname", "小红" }, { "signature", "爱玩" }, { "fans_count", "12" } }));
    const Shown before = shownBy(*cell);
    const std::shared_ptr<BaseObject> others[] = {
        BaseObject::withDictionary<AddressFriendsItem>({ { "uid", "9" }, { "nickname", "通讯录" } }),
        BaseObject::withDictionary<BaseObject>({ { "code", 1 } }),
        nullptr,
    };
    for (const auto& item : others) {
        cell->updateCellInfoWithItem(item);
        EXPECT_EQ(shownBy(*cell), before);
    }
}

TEST_F(PeopleListCellTest, ACommentSpreadsOverTheLinesItsContentNeeds)
{
    // Three lengths: one character, Latin text long enough to wrap, and Chinese text repeated
    // until it overflows the 200-point measuring box.
    const std::string longText(60, 'x');
    std::string overflowing;
    for (int i = 0; i < 40; ++i)
        overflowing += "很长的评论内容";
    for (const std::string& content : { std::string("短"), longText, overflowing }) {
        SCOPED_TRACE(content);
        auto item = BaseObject::withDictionary<VideoCommentItem>(
            { { "uid", "5" }, { "nickname", "甲" }, { "content", content }, { "ctime", minutesAgo(1) } });
        // The content's height is measured in a 185 by 200 box at 14 points, so it can never
        // exceed 200 however long the text.
        const double lines = CustomTools::getSizeWithText(content, { 185, 200 }, 14).size.height;
        ASSERT_GT(lines, 0);
        EXPECT_LE(lines, 200);
        const double height = PeopleListCell::getCellHeightWithItem(*item);
        // The 55 points are the description's 30-point top, the 20-point time line below it and 5
        // points left at the bottom; a one-line height of 17 would give a 72-point row.
        EXPECT_EQ(height, lines + 55);

        auto cell = addRow(64, height);
        cell->updateCellWithVideoCommentItem(*item);
        // For a comment the description narrows to 185 points and grows to the measured height,
        // and the time line moves down by that height.
        EXPECT_EQ(cell->des()->frame(), (kit::Rect { 75, 30, 185, lines }));
        EXPECT_EQ(cell->others()->frame(), (kit::Rect { 75, 30 + lines, 320 - 115, 20 }));
        // The time ends 5 points above the row's end.
        EXPECT_EQ(cell->others()->frame().maxY() + 5, height);
        cell->removeFromSuperview();
    }
    // Long text needs more than one line.
    EXPECT_GT(CustomTools::getSizeWithText(longText, { 185, 200 }, 14).size.height,
        CustomTools::getSizeWithText("短", { 185, 200 }, 14).size.height);
}

TEST_F(PeopleListCellTest, TheFollowButtonShowsTheUsersStateAndNamesItsRow)
{
    // Records the tag of each control that calls it, so the test can see which row a tap came
    // from.
    struct Target {
        std::vector<int> tags;
        void followAction(kit::Control& sender) { tags.push_back(sender.tag()); }
    };
    auto target = std::make_shared<Target>();
    struct Case {
        // A relation of 1 or 3 counts as followed and 0 or 2 as not, and the button's title and
        // colour follow that.
        std::uint32_t rela;
        bool followed;
        const char* title;
        kit::Color colour;
    } cases[] = {
        { 0, false, "关注", kit::Color::white(0.5) },
        { 1, true, "取消关注", kit::Color::rgb255(154, 26, 17) },
        { 2, false, "关注", kit::Color::white(0.5) },
        { 3, true, "取消关注", kit::Color::rgb255(154, 26, 17) },
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rela);
        auto item = BaseObject::withDictionary<FriendsItem>({ { "uid", "8" }, { "rela", c.rela } });
        EXPECT_EQ(PeopleListCell::isFollowedRela(item->rela), c.followed);
        auto cell = addRow(64 + 75 * row, 75);
        cell->updateCellInfoWithItem(item);
        // This overload takes the followed flag, an object and its member action, and the row's
        // index as the tag; the returned button becomes the row's accessory view.
        auto button
            = cell->setFollowButton(PeopleListCell::isFollowedRela(item->rela), target, &Target::followAction, row);
        EXPECT_EQ(cell->accessoryView(), button);
        // Sized to its bundle picture, so a finger can reach it.
        EXPECT_GT(button->frame().size.width, 0);
        EXPECT_EQ(button->titleForState(kit::ControlState::Normal), c.title);
        EXPECT_EQ(button->titleColorForState(kit::ControlState::Normal), c.colour);
        EXPECT_EQ(button->tag(), row);
        // A touch up inside calls the recorded action with the button, so the tags arrive in row
        // order.
        button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        ++row;
    }
    EXPECT_EQ(target->tags, (std::vector<int> { 0, 1, 2, 3 }));
}

// However wide the row, its lines end before the follow button at its right end: a long
// nickname, signature or count ends in its ellipsis there, and a short one is left whole.
TEST_F(PeopleListCellTest, TheLinesEndBeforeTheFollowButtonWhateverTheRowsWidth)
{
    // A single character, a long Chinese signature, long Latin text with descenders, and mixed
    // accented Latin, emoji and Chinese, to test glyphs of different widths.
    const std::string texts[] = { "好", "很长的个性签名很长的个性签名很长的个性签名很长的个性签名",
        "Jumping quickly over gypsy pyjamas yesterday again", "Ágypsy😀祖诺玩家Jumping🎮游戏高手qypj祖诺玩家😀" };
    int row = 0;
    for (double width : { 320.0, 290.0, 375.0 })
        for (const auto& text : texts) {
            SCOPED_TRACE(std::to_string(width) + " " + text);
            auto cell = addRow(64, 75);
            // The row is resized after being added, so the lines must follow the new width rather
            // than the one it was built with.
            cell->setFrame({ 0, 64, width, 75 });
            cell->updateCellInfoWithItem(BaseObject::withDictionary<FriendsItem>(
                { { "uid", "8" }, { "nickname", text }, { "signature", text }, { "fans_count", "999999999" } }));
            auto button = cell->setFollowButton(row % 2 == 0, row);
            ++row;
            // Layout runs before measuring, so the labels and the button are placed for the new
            // width.
            cell->layoutIfNeeded();
            // The button's edge and the labels' drawn text are both converted with a null target,
            // so they are compared in one coordinate space.
            const double buttonLeft = button->convertRectTo(button->bounds(), nullptr).minX();
            for (const auto& label : { cell->nick(), cell->des(), cell->others() }) {
                kit::Rect ink = label->convertRectTo(drawnTextRect(*label), nullptr);
                EXPECT_FALSE(ink.isEmpty()) << label->text();
                EXPECT_LE(ink.maxX(), buttonLeft) << label->text();
            }
            // Only the one-character text, three bytes in UTF-8, fits whole; every longer text is
            // cut short with an ellipsis.
            EXPECT_EQ(showsLessThanItsText(*cell->des()), text.size() > 3);
            cell->removeFromSuperview();
        }
}

// Rows of each kind rendered together for a person to compare by eye: a followed user, an
// unfollowed ranked user and a reply.
TEST_F(PeopleListCellTest, RowsOfEachKindForAPersonToLookAt)
{
    auto user = addRow(64, 75);
    user->updateCellInfoWithItem(BaseObject::withDictionary<FriendsItem>(
        { { "uid", "8" }, { "nickname", "小红" }, { "signature", "每天都在玩" }, { "fans_count", "12" } }));
    user->setFollowButton(true, 0);
    auto ranked = addRow(139, 75);
    ranked->updateCellInfoWithItem(BaseObject::withDictionary<HotUserItem>(
        { { "uid", "3" }, { "nickname", "大神" }, { "signature", "排行第一" }, { "fans_count", 1024 } }));
    ranked->setFollowButton(false, 1);
    auto item
        = BaseObject::withDictionary<VideoCommentItem>({ { "uid", "5" }, { "nickname", "甲" }, { "tonickname", "乙" },
            { "content", "这一关我打了三遍才过，你的操作太厉害了，求教程" }, { "ctime", minutesAgo(5) } });
    // The comment row takes its height from the measured content, so the long reply's lines fit
    // above the time.
    auto comment = addRow(214, PeopleListCell::getCellHeightWithItem(*item));
    comment->updateCellInfoWithItem(item);
    renderPNG();
}

}
}
