/*
 * Tests that a star row, built with a count or updated with one, shows five image-view stars 25
 * points apart, with the leftmost ones filled up to the count, none below one and all five from
 * five up. The fixture's helper reads each child back as filled or empty by comparing its pixels
 * with the two local star pictures, and both tests depend on it.
 */
#include "View/CustomView/StarView.h"
#include "Common/CustomTools.h"
#include "app/View/GameViewFixture.h"
#include "kit/ui/ImageView.h"

using zun::CustomTools;
using zun::StarView;

namespace {

class StarViewTest : public zun::test::GameViewFixture {
protected:
    // For each star, left to right: whether it shows the filled picture. Fails the test
    // when the row is not five stars, 25 points apart, at their pictures' own size.
    std::vector<bool> filledStars(const StarView& row)
    {
        auto filled = CustomTools::getLocalImageWithName("add_game_star");
        auto empty = CustomTools::getLocalImageWithName("add_game_star0");
        std::vector<bool> shown;
        EXPECT_EQ(row.subviews().size(), 5u);
        for (std::size_t i = 0; i < row.subviews().size(); ++i) {
            auto star = std::dynamic_pointer_cast<kit::ImageView>(row.subviews()[i]);
            if (!star) {
                ADD_FAILURE() << "star " << i << " is not an image view";
                return shown;
            }
            // Star i starts at 25 times i, so star 4 sits at x 100 and ends at 120, inside the
            // 125-wide rows used below.
            EXPECT_EQ(star->frame(), (kit::Rect { 25.0 * static_cast<double>(i), 0, 20, 20 })) << "star " << i;
            bool isFilled = samePixels(star->image(), filled);
            EXPECT_TRUE(isFilled || samePixels(star->image(), empty)) << "star " << i << " shows another picture";
            shown.push_back(isFilled);
        }
        return shown;
    }
};

TEST_F(StarViewTest, TheCountFillsThatManyStarsFromTheLeftWithinFive)
{
    // If the two pictures matched, every star would read as filled and the cases below could not
    // tell counts apart.
    ASSERT_FALSE(samePixels(
        CustomTools::getLocalImageWithName("add_game_star"), CustomTools::getLocalImageWithName("add_game_star0")));
    struct Case {
        long count;
        std::vector<bool> filled;
    } cases[] = {
        { 3, { true, true, true, false, false } },
        { 0, { false, false, false, false, false } },
        { -2, { false, false, false, false, false } },
        { 1, { true, false, false, false, false } },
        { 5, { true, true, true, true, true } },
        { 9, { true, true, true, true, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto row = StarView::create({ 77, 26, 125, 25 }, c.count);
        EXPECT_EQ(row->frame(), (kit::Rect { 77, 26, 125, 25 }));
        EXPECT_EQ(filledStars(*row), c.filled);
    }
}

TEST_F(StarViewTest, UpdatingReplacesTheStarsAndAnyOtherChild)
{
    auto row = host(StarView::create({ 20, 100, 125, 25 }));
    // Made without a count, the row has no stars until it is updated.
    EXPECT_TRUE(row->subviews().empty());
    // A stray child makes the next check fail on a sixth subview unless updating clears every
    // child, not only earlier stars.
    row->addSubview(kit::View::create({ 0, 0, 5, 5 }));
    row->updateStarWithNum(4);
    EXPECT_EQ(filledStars(*row), (std::vector<bool> { true, true, true, true, false }));
    row->updateStarWithNum(2);
    EXPECT_EQ(filledStars(*row), (std::vector<bool> { true, true, false, false, false }));
    renderPNG();
}

}
