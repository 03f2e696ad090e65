// The comment lines and the block that holds a thread: the texts and their coloured names,
// the heights the rows are measured with, which lines are the signed-in user's, and taps
// that reach the screen showing the line.

#include "Common/Zun_Application.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "View/CustomView/CommentDisplayView.h"
#include "View/CustomView/CommentLabel.h"
#include "app/View/GameViewFixture.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/AttributedString.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TileGridView.h"

#include <optional>
#include <string>
#include <vector>

namespace zun::test {
namespace {

// Tests compare colours to this one exactly, so an accented position passes only when its colour
// matches all three components.
const kit::Color kAccent = kit::Color::rgb255(154, 26, 17);

// Builds one comment item. Leaving toUid and toNickname unset gives a plain comment; setting them
// gives a reply to that user.
std::shared_ptr<DynamicCommentItem> comment(const std::string& uid, const std::string& nickname,
    const std::string& content, std::optional<std::string> toUid = std::nullopt,
    std::optional<std::string> toNickname = std::nullopt)
{
    auto item = std::make_shared<DynamicCommentItem>();
    item->uid = uid;
    item->nickname = nickname;
    item->content = content;
    item->to_uid = std::move(toUid);
    item->to_nickname = std::move(toNickname);
    return item;
}

// A view that takes the taps of the lines inside it, as a screen does.
class TapTarget : public kit::View, public CommentLabelTarget {
public:
    // Creates the target with a 320 x 400 frame through kit::View::make, which can reach the
    // protected constructor because of the friend declaration.
    static std::shared_ptr<TapTarget> create() { return kit::View::make<TapTarget>(kit::Rect { 0, 0, 320, 400 }); }
    // Records each tapped line's index in the order of the taps, so a test can see which line
    // reached the screen.
    void commentGestureRegAction(CommentLabel& line) override { tapped.push_back(line.index()); }
    std::vector<std::size_t> tapped;

protected:
    friend class kit::View;
    explicit TapTarget(kit::Rect frame)
        : kit::View(frame)
    {
    }
};

class CommentViewsTest : public GameViewFixture { };

TEST_F(CommentViewsTest, ALineNamesItsAuthorAndForAReplyTheAnsweredUserInTheAccentColour)
{
    struct Case {
        const char* name;
        std::shared_ptr<DynamicCommentItem> item;
        std::string text;
        // Worked example: in "A 回复 乙B: x", A is 0, 回复 is 2–3, 乙B is 5–6 and x is 9. Unlisted
        // positions, such as the space at 8, are not checked.
        std::vector<std::size_t> accented; // UTF-16 positions in the accent colour
        std::vector<std::size_t> plain;
    };
    // The last case shows that an answered id with an empty nickname is written as a plain
    // comment, with no 回复 part.
    const Case cases[] = {
        { "a comment", comment("8", "阿A", "好看"), "阿A 好看", { 0, 1 }, { 2, 3, 4 } },
        { "a reply", comment("8", "A", "x", "9", "乙B"), "A 回复 乙B: x", { 0, 5, 6 }, { 1, 2, 3, 4, 7, 9 } },
        { "an answered id without a name", comment("8", "A", "x", "9", ""), "A x", { 0 }, { 1, 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommentLabel::lineText(*c.item), c.text);
        // The frame is given a height of 0; the checks below expect the label to take its measured
        // height instead.
        auto line = CommentLabel::create({ 5, 10, 230, 0 }, c.item, 0, 0);
        ASSERT_TRUE(line->attributedText());
        EXPECT_EQ(line->attributedText()->string(), c.text);
        for (auto at : c.accented)
            EXPECT_EQ(line->attributedText()->colorAt(at), kAccent) << at;
        for (auto at : c.plain)
            EXPECT_NE(line->attributedText()->colorAt(at), kAccent) << at;
        EXPECT_GT(line->frame().height(), 0);
        EXPECT_EQ(line->frame().height(), CommentLabel::getCommentLabelHeightWithObject(c.item.get()));
    }
    // An object that is not a comment item measures 0.
    EXPECT_EQ(CommentLabel::getCommentLabelHeightWithObject(std::make_shared<BaseObject>().get()), 0);
}

TEST_F(CommentViewsTest, TheBlockIsTheLinesWithTheirGapsAndStacksThemFromItsTag)
{
    const auto one = comment("8", "A", "一");
    const auto h = CommentLabel::getCommentLabelHeightWithObject(one.get());
    // Sixty letters plus the rest of the text wrap over several lines, so h2 is greater than h.
    const auto longer = comment("8", "B", std::string(60, 'w') + " 很长的一条评论，会折成几行");
    const auto h2 = CommentLabel::getCommentLabelHeightWithObject(longer.get());
    const auto third = comment("9", "C", "三");
    EXPECT_GT(h2, h);
    EXPECT_EQ(CommentDisplayView::getCommentDisplayViewHeigh(std::nullopt), 0);
    EXPECT_EQ(CommentDisplayView::getCommentDisplayViewHeigh(CommentDisplayView::CommentList {}), 0);
    // The block is 20 taller than its lines, plus 5 for each gap between lines. For three lines
    // that is h + h2 + h + 20 + 2 × 5.
    EXPECT_EQ(CommentDisplayView::getCommentDisplayViewHeigh(CommentDisplayView::CommentList { one }), h + 20);
    const CommentDisplayView::CommentList thread { one, longer, third };
    EXPECT_DOUBLE_EQ(CommentDisplayView::getCommentDisplayViewHeigh(thread), h + h2 + h + 30);

    auto target = host(TapTarget::create());
    // Sizes the block from its measured height so that all three lines fit inside it.
    auto block = CommentDisplayView::create({ 70, 10, 240, CommentDisplayView::getCommentDisplayViewHeigh(thread) });
    // The block's tag becomes each line's row, checked below as 4.
    block->setTag(4);
    target->addSubview(block);
    block->displayComment(thread);
    const auto& lines = block->lineGrid()->subviews();
    ASSERT_EQ(lines.size(), 3u);
    std::vector<double> tops;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto line = std::dynamic_pointer_cast<CommentLabel>(lines[i]);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->index(), i);
        EXPECT_EQ(line->row(), 4u);
        EXPECT_EQ(line->frame().minX(), 5);
        EXPECT_EQ(line->frame().width(), 230);
        tops.push_back(line->frame().minY());
    }
    // Lines start 10 from the block's top and are stacked 5 apart.
    EXPECT_EQ(tops, (std::vector<double> { 10, 10 + h + 5, 10 + h + 5 + h2 + 5 }));
    EXPECT_EQ(block->lastFrame(), lines.back()->frame());

    // A tap reaches what shows the line; filling the block again replaces its lines.
    tap(*lines[1]);
    // The tap on the second line goes up to TapTarget, the block's superview, which records index
    // 1.
    EXPECT_EQ(target->tapped, (std::vector<std::size_t> { 1 }));
    // Filling the block again removes the earlier three lines, leaving one.
    block->displayComment(CommentDisplayView::CommentList { third });
    EXPECT_EQ(block->lineGrid()->subviews().size(), 1u);
    renderPNG();
}

TEST_F(CommentViewsTest, TheSignedInUsersLinesAreThoseWhoseIdIsTheSameNumber)
{
    // Signs in with id "7"; the cases below are compared against it.
    signIn("7");
    struct Case {
        const char* uid;
        bool own;
    };
    // Ids are compared as numbers: "007" counts as the user's own line, while "70" does not.
    for (const Case c : { Case { "7", true }, Case { "007", true }, Case { "8", false }, Case { "70", false } }) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(CommentLabel::create({}, comment(c.uid, "A", "x"), 0, 0)->commentedBySelf(), c.own);
    }
}

}
}
