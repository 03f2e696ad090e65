#include "View/Cell/BoutiqueVideoCell.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/BoutiqueVideoView.h"
#include "app/View/VideoViewFixture.h"
#include "kit/ui/Label.h"

#include <algorithm>

using zun::BoutiqueVideoCell;
using zun::VideoItem;
using zun::VideoObject;

namespace {

// Frames built from thirds of a point may differ from the written ones in the last bits.
void expectNear(const kit::Rect& actual, const kit::Rect& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

class BoutiqueVideoCellTest : public zun::test::VideoViewFixture {
protected:
    std::shared_ptr<BoutiqueVideoCell> row(double y)
    {
        auto cell = BoutiqueVideoCell::create(kit::TableViewCellStyle::Default, "boutique");
        cell->setFrame({ 0, y, 320, BoutiqueVideoCell::rowHeight() });
        screen->view()->addSubview(cell);
        return cell;
    }
    // Two videos as the games home gets them, through the answer mapping.
    std::vector<std::shared_ptr<VideoItem>> videos()
    {
        auto answer = model<VideoObject>(R"({"code":1,"body":[
            {"vid":"1","title":"左边","nickname":"甲","view_count":10,"length":30},
            {"vid":"2","title":"右边","nickname":"乙","view_count":20,"length":90}]})");
        return answer->body.value_or(std::vector<std::shared_ptr<VideoItem>> {});
    }
};

TEST_F(BoutiqueVideoCellTest, HalvesShareTheWidthWithThreeEqualGaps)
{
    auto cell = row(0);
    const double w = (320.0 - 20) / 2;
    const double h = w * 9 / 16 + 63;
    EXPECT_DOUBLE_EQ(BoutiqueVideoCell::rowHeight(), h);
    expectNear(cell->left()->frame(), { 20.0 / 3, 0, w, h });
    expectNear(cell->right()->frame(), { w + 40.0 / 3, 0, w, h });
    const double gapMiddle = cell->right()->frame().minX() - cell->left()->frame().maxX();
    const double gapRight = 320 - cell->right()->frame().maxX();
    EXPECT_NEAR(gapMiddle, 20.0 / 3, 1e-9);
    EXPECT_NEAR(gapRight, 20.0 / 3, 1e-9);
    // The more-games list makes the row 148 high; the halves keep their top.
    cell->setFrame({ 0, 0, 320, 148 });
    EXPECT_EQ(cell->left()->frame().minY(), 0);
    EXPECT_EQ(cell->right()->frame().minY(), 0);
}

TEST_F(BoutiqueVideoCellTest, AHalfWithoutAVideoIsHiddenUntilItGetsOneAgain)
{
    auto list = videos();
    ASSERT_EQ(list.size(), 2u);
    struct Case {
        std::shared_ptr<VideoItem> left, right;
        bool leftShown, rightShown;
    };
    const Case cases[] = {
        { list[0], list[1], true, true },
        { list[0], nullptr, true, false },
        { nullptr, nullptr, false, false },
        { list[1], list[0], true, true },
    };
    auto cell = row(0);
    for (const auto& c : cases) {
        cell->setLeftData(c.left);
        cell->setRightData(c.right);
        EXPECT_EQ(!cell->left()->isHidden(), c.leftShown);
        EXPECT_EQ(!cell->right()->isHidden(), c.rightShown);
    }
    // The last case refilled both halves the other way round.
    EXPECT_EQ(cell->left()->title()->text(), "右边");
    EXPECT_EQ(cell->right()->title()->text(), "左边");
    EXPECT_EQ(cell->left()->gameVideoView()->videoObj(), list[1]);

    // A hidden half shows nothing of what it held: only the first row shows "右边" now.
    auto second = row(BoutiqueVideoCell::rowHeight() + 10);
    second->setLeftData(list[0]);
    second->setRightData(list[1]);
    second->setRightData(nullptr);
    EXPECT_EQ(second->right()->title()->text(), "右边");
    const auto shown = texts();
    EXPECT_EQ(std::ranges::count(shown, std::string("右边")), 1);
    EXPECT_EQ(std::ranges::count(shown, std::string("左边")), 2);
    renderPNG();
}

}
