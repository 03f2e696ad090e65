#include "kit/ui/TileGridView.h"
#include "UiTestSupport.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <algorithm>
#include <set>
#include <vector>

using namespace kit;

namespace {

// Counts the tiles a grid asks for and makes, and tags each with its item.
struct TileCounter {
    std::size_t asked = 0;
    std::size_t made = 0;
    TileGridView::TileMaker maker()
    {
        return [this](std::size_t index, std::shared_ptr<View> reused) {
            ++asked;
            if (!reused) {
                reused = View::create();
                ++made;
            }
            reused->setTag(int(index));
            return reused;
        };
    }
};

std::vector<int> shownTags(const View& grid)
{
    std::vector<int> tags;
    for (const auto& subview : grid.subviews())
        tags.push_back(subview->tag());
    std::ranges::sort(tags);
    return tags;
}

// Ten thousand games, three to a row 92 points apart, in a grid as tall as all of them
// inside a 320 x 460 scroll view.
class TileGridViewTest : public zun::test::Fixture {
protected:
    static constexpr std::size_t kItems = 10000;
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        scroll = ScrollView::create({ 0, 0, 320, 460 });
        window->addSubview(scroll);
        grid = TileGridView::create({ 0, 0, 320, 0 });
        grid->setGridLayout({ 0, 0 }, { 107, 92 }, { 106, 92 }, 3);
        grid->setTileMaker(counter.maker());
        grid->reloadTiles(kItems);
        grid->setFrame({ 0, 0, 320, grid->contentHeight() });
        scroll->setContentSize(grid->frame().size);
        scroll->addSubview(grid);
        window->layoutIfNeeded();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<TileGridView> grid;
    TileCounter counter;
};

TEST_F(TileGridViewTest, MakesTilesOnlyForWhatShowsThroughTheScrollViewAndReachesEveryItem)
{
    EXPECT_DOUBLE_EQ(grid->contentHeight(), 92.0 * 3334);
    // Rows 0 to 4 show (row 4 ends at 460) and row 5 is the one made ahead.
    EXPECT_EQ(shownTags(*grid).size(), 18u);
    EXPECT_EQ(shownTags(*grid).back(), 17);
    EXPECT_EQ(grid->tileAtIndex(4)->frame(), Rect(107, 92, 106, 92));
    EXPECT_EQ(grid->indexOfTileAtPoint({ 300, 92 * 7 + 5 }), 23u);
    EXPECT_EQ(grid->indexOfTileAtPoint({ 300, 92.0 * 4000 }), std::nullopt) << "below the last row";

    // A finger's scroll down the whole grid meets every item and keeps a few rows made.
    std::set<int> met;
    double end = scroll->maximumContentOffset().y;
    for (double y = 0; y < end + 200; y += 200) {
        scroll->setContentOffset({ 0, std::min(y, end) });
        for (int tag : shownTags(*grid))
            met.insert(tag);
        ASSERT_LE(grid->subviews().size(), 24u);
    }
    EXPECT_EQ(met.size(), kItems);
    EXPECT_EQ(shownTags(*grid).back(), int(kItems) - 1);
    EXPECT_LE(counter.made, 30u) << "tiles that left are used again";

    // A jump asks only for the rows around the new place.
    counter.asked = 0;
    scroll->setContentOffset({ 0, 92.0 * 1000 });
    EXPECT_EQ(shownTags(*grid).front(), 2997) << "the row above the first on screen";
    EXPECT_LE(counter.asked, 24u);
}

TEST_F(TileGridViewTest, AGridOutsideAnyScrollViewMakesAScreenfulUntilItIsPlaced)
{
    auto loose = TileGridView::create({ 0, 0, 320, 92.0 * 3334 });
    TileCounter looseCounter;
    loose->setGridLayout({ 0, 0 }, { 320.0 / 3, 92 }, { 106, 92 }, 3);
    loose->setTileMaker(looseCounter.maker());
    loose->reloadTiles(kItems);
    EXPECT_LE(loose->subviews().size(), 3u * 9) << "a screenful and a row";

    auto holder = View::create({ 0, 0, 320, 92.0 * 3334 });
    holder->addSubview(loose);
    scroll->removeFromSuperview();
    auto other = ScrollView::create({ 0, 0, 320, 184 });
    window->addSubview(other);
    other->addSubview(holder);
    other->setContentOffset({ 0, 92.0 * 500 });
    window->layoutIfNeeded();
    EXPECT_EQ(shownTags(*loose),
        (std::vector<int> { 1497, 1498, 1499, 1500, 1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508 }));
}

class TileGridPlainTest : public zun::test::Fixture { };

// One column of lines of their own heights, as the lines under a post.
TEST_F(TileGridPlainTest, AColumnFindsTheLinesOfEveryHeightAtAnyPlace)
{
    auto grid = TileGridView::create({ 0, 0, 300, 0 });
    std::vector<double> heights;
    for (int i = 0; i < 10000; ++i)
        heights.push_back(i % 3 == 0 ? 40 : 18);
    grid->setColumnLayout({ 5, 10 }, 290, 5, heights);
    // Lines 0..2 take 45 + 23 + 23 = 91 points, so every third line starts 91 further down.
    EXPECT_DOUBLE_EQ(grid->contentHeight(), 10 + 91.0 * 3333 + 45 - 5);
    struct Case {
        Point point;
        std::optional<std::size_t> line;
    };
    for (const auto& [point, line] : std::vector<Case> {
             { { 10, 10 }, 0 },
             { { 10, 49.9 }, 0 },
             { { 10, 52 }, std::nullopt }, // in the gap after line 0
             { { 10, 56 }, 1 },
             { { 10, 10 + 91.0 * 2000 + 46 }, 6001 },
             { { 10, 10 + 91.0 * 3333 + 1 }, 9999 },
             { { 10, 5 }, std::nullopt },
             { { 10, 10 + 91.0 * 3334 }, std::nullopt },
         })
        EXPECT_EQ(grid->indexOfTileAtPoint(point), line) << point.y;
    EXPECT_EQ(grid->rectForTileAtIndex(6001), Rect(5, 10 + 91.0 * 2000 + 45, 290, 18));

    auto window = Window::create({ 0, 0, 320, 568 });
    auto scroll = ScrollView::create({ 0, 0, 320, 91 * 2 });
    window->addSubview(scroll);
    TileCounter counter;
    grid->setFrame({ 0, 0, 300, grid->contentHeight() });
    grid->setTileMaker(counter.maker());
    scroll->addSubview(grid);
    scroll->setContentOffset({ 0, 10 + 91.0 * 2000 });
    EXPECT_EQ(shownTags(*grid), (std::vector<int> { 5999, 6000, 6001, 6002, 6003, 6004, 6005, 6006 }));
}

// Grids in the rows of a table follow the table's scrolling, and a row that goes back for
// reuse takes its grid's tiles with it.
class GridRows : public TableViewDataSource, public TableViewDelegate {
public:
    TileCounter counter;
    std::vector<std::shared_ptr<TileGridView>> grids;
    int numberOfRowsInSection(TableView&, int) override { return 3; }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath path) override
    {
        return path.row == 1 ? 92.0 * 3334 : 100.0;
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) override
    {
        auto cell = TableViewCell::create(TableViewCellStyle::Default, "Cell");
        if (path.row == 1) {
            auto grid = TileGridView::create({ 0, 0, 320, 92.0 * 3334 });
            grid->setGridLayout({ 0, 0 }, { 107, 92 }, { 106, 92 }, 3);
            grid->setTileMaker(counter.maker());
            grid->reloadTiles(10000);
            cell->contentView()->addSubview(grid);
            grids.push_back(grid);
        }
        return cell;
    }
};

TEST_F(TileGridPlainTest, AGridInATableRowFollowsTheTablesScrolling)
{
    auto window = Window::create({ 0, 0, 320, 568 });
    auto table = TableView::create({ 0, 0, 320, 460 }, TableViewStyle::Plain);
    auto rows = std::make_shared<GridRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->layoutIfNeeded();
    ASSERT_EQ(rows->grids.size(), 1u);
    auto grid = rows->grids.front();
    // The grid's row starts at 100, so rows 0 to 3 of the grid show and row 4 is made ahead.
    EXPECT_EQ(shownTags(*grid).back(), 14);

    table->setContentOffset({ 0, 100 + 92.0 * 2000 });
    EXPECT_EQ(shownTags(*grid).front(), 5997);
    EXPECT_LE(grid->subviews().size(), 24u);

    table->setContentOffset({ 0, table->maximumContentOffset().y });
    window->layoutIfNeeded();
    EXPECT_EQ(shownTags(*grid).back(), 9999);
}

}
