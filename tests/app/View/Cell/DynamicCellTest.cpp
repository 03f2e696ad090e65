// The row of a dynamic: its text by kind, its measured height, the thread that comes and
// goes with the comments, and the timeline line that runs into the next row but stops
// short on the last.

#include "View/Cell/DynamicCell.h"
#include "Common/CustomTools.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "Model/Dynamic/DynamicItem.h"
#include "View/CustomView/CommentDisplayView.h"
#include "View/CustomView/UserHeadView.h"
#include "app/View/GameViewFixture.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"

#include <string>

namespace zun::test {
namespace {

std::shared_ptr<DynamicItem> dynamic(const std::string& type, const std::string& content = "说点什么")
{
    auto item = std::make_shared<DynamicItem>();
    item->ID = "1";
    item->uid = "5";
    item->nickname = "小明";
    item->d_type = type;
    item->content = content;
    item->title = "第一关";
    item->game = "跑酷";
    item->flower = 3;
    item->pop = 12;
    item->create_time = "0";
    return item;
}

class DynamicCellTest : public GameViewFixture {
protected:
    std::shared_ptr<DynamicCell> fill(const std::shared_ptr<DynamicItem>& item, std::size_t index, std::size_t count)
    {
        auto cell = host(DynamicCell::create());
        cell->setFrame({ 0, 0, 320, DynamicCell::getCellHeightWithDynamicItem(*item) });
        cell->updateCellWithDynamicItem(item, index, count);
        return cell;
    }
};

TEST_F(DynamicCellTest, TheRowTextFollowsTheKindAndTheHeightCountsItAtMostFiftyPoints)
{
    struct Case {
        const char* type;
        std::string text;
    };
    const Case cases[] = {
        { "1", "说点什么【第一关】" },
        { "2", "给视频【第一关】说点什么" },
        { "3", "" },
    };
    const double thumbnail = 240.0 * 9 / 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto item = dynamic(c.type);
        EXPECT_EQ(DynamicCell::rowText(*item), c.text);
        auto cell = fill(item, 0, 2);
        EXPECT_EQ(cell->title()->text(), c.text);
        EXPECT_EQ(cell->others()->text(), "鲜花:3  人气:12");
        EXPECT_EQ(cell->gameName()->text(), "跑酷");
        EXPECT_DOUBLE_EQ(
            DynamicCell::getCellHeightWithDynamicItem(*item), thumbnail + DynamicCell::rowTextHeight(*item) + 5 + 86);
        EXPECT_EQ(cell->comment()->frame().minY(), cell->others()->frame().maxY() + 5);
    }
    EXPECT_EQ(DynamicCell::rowTextHeight(*dynamic("3")), 0);
    auto wordy = dynamic("1", std::string(400, 'w'));
    // Only the lines that fit within 50 points count, however long the text.
    EXPECT_LE(DynamicCell::rowTextHeight(*wordy), 50);
    EXPECT_GT(DynamicCell::rowTextHeight(*wordy), DynamicCell::rowTextHeight(*dynamic("1")));
}

TEST_F(DynamicCellTest, TheThreadComesWithTheFirstCommentAndTheLastRowsLineStopsShort)
{
    auto item = dynamic("1");
    auto cell = fill(item, 0, 3);
    EXPECT_FALSE(cell->commentDisplayView());
    const double rowHeight = DynamicCell::getCellHeightWithDynamicItem(*item);
    EXPECT_DOUBLE_EQ(cell->verticalLine()->frame().maxY(), rowHeight + 8);
    EXPECT_EQ(cell->verticalLine()->frame().minY(), cell->headView()->frame().maxY());

    item->comment.emplace();
    item->comment->push_back(std::make_shared<DynamicCommentItem>("好", "乙", "0", "8", "", ""));
    cell = fill(item, 2, 3);
    ASSERT_TRUE(cell->commentDisplayView());
    EXPECT_EQ(cell->commentDisplayView()->tag(), 2);
    EXPECT_EQ(cell->commentDisplayView()->frame().minY(), cell->comment()->frame().maxY());
    const double withThread = DynamicCell::getCellHeightWithDynamicItem(*item);
    EXPECT_DOUBLE_EQ(withThread - rowHeight, CommentDisplayView::getCommentDisplayViewHeigh(item->comment));
    EXPECT_DOUBLE_EQ(cell->verticalLine()->frame().maxY(), withThread - 47);
    renderPNG();

    // The same row reused for a dynamic without comments drops the thread.
    cell->updateCellWithDynamicItem(dynamic("2"), 0, 3);
    EXPECT_FALSE(cell->commentDisplayView());
    EXPECT_EQ(cell->headView()->uid(), "5");
}

TEST_F(DynamicCellTest, ARowIsMeasuredOncePerWidthAndItsEstimateBecomesItsHeight)
{
    // A text that wraps within the narrow screen's 240 points but not within 334.
    auto item = dynamic("1", "一段不长也不短的话，窄屏要折行");
    item->comment.emplace();
    item->comment->push_back(std::make_shared<DynamicCommentItem>("好", "乙", "0", "8", "", ""));
    item->comment->push_back(std::make_shared<DynamicCommentItem>("不错", "丙", "0", "9", "8", "乙"));

    // Estimating measures nothing; once measured, the estimate is the height, so that a
    // table's row does not move when it comes to be measured.
    auto laid = kit::TextLayout::charactersLaidOut();
    const double guess = DynamicCell::estimatedCellHeightWithDynamicItem(*item);
    EXPECT_EQ(kit::TextLayout::charactersLaidOut(), laid) << "an estimate measured a text";
    const double height = DynamicCell::getCellHeightWithDynamicItem(*item);
    EXPECT_NE(guess, height) << "the text's second line";
    EXPECT_DOUBLE_EQ(DynamicCell::estimatedCellHeightWithDynamicItem(*item), height);

    struct Case {
        double width;
        double height;
    };
    const Case cases[] = { { 320, 568 }, { 414, 736 }, { 320, 568 } };
    std::vector<double> textHeights;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        kit::DeviceProfile profile;
        profile.screenSize = { c.width, c.height };
        kit::Device::currentDevice().setProfile(profile);
        const double expected = std::min(
            CustomTools::getSizeWithText(DynamicCell::rowText(*item), { c.width - 80, 50 }, 14).height(), 50.0);
        EXPECT_DOUBLE_EQ(DynamicCell::rowTextHeight(*item), expected);
        textHeights.push_back(expected);
        const double rowHeight = DynamicCell::getCellHeightWithDynamicItem(*item);
        // Asked again at the same width, for the row height and the row's own layout.
        laid = kit::TextLayout::charactersLaidOut();
        EXPECT_DOUBLE_EQ(DynamicCell::getCellHeightWithDynamicItem(*item), rowHeight);
        EXPECT_DOUBLE_EQ(DynamicCell::rowTextHeight(*item), expected);
        EXPECT_EQ(kit::TextLayout::charactersLaidOut(), laid) << "measured again at the same width";
    }
    EXPECT_GT(textHeights[0], textHeights[1]) << "the text should wrap only on the narrow screen";
}

}
}
