#include "kit/ui/TableView.h"
#include "UiTestSupport.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <set>
#include <string>
#include <vector>

using namespace kit;

namespace {

// A data source and delegate over a list of sections of row titles.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> sections { {} };
    std::vector<IndexPath> asked;
    std::vector<IndexPath> selected;
    std::set<TableViewCell*> made;
    std::optional<double> headerHeight;
    std::function<double(IndexPath)> rowHeight;
    bool deletable = false;

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return int(sections[std::size_t(s)].size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath p) override
    {
        asked.push_back(p);
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = TableViewCell::create(TableViewCellStyle::Value1, "Cell");
            made.insert(cell.get());
        }
        cell->textLabel()->setText(sections[std::size_t(p.section)][std::size_t(p.row)]);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath p) override
    {
        return rowHeight ? std::optional(rowHeight(p)) : std::nullopt;
    }
    std::optional<double> heightForHeaderInSection(TableView&, int) override { return headerHeight; }
    void didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p); }
    bool answersCommitEditingStyle() const override { return deletable; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath p) override
    {
        if (style != TableViewCellEditingStyle::Delete)
            return;
        sections[std::size_t(p.section)].erase(sections[std::size_t(p.section)].begin() + p.row);
        table.deleteRowsAtIndexPaths({ p }, TableViewRowAnimation::Fade);
    }
};

std::vector<std::string> numbered(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("row " + std::to_string(i));
    return out;
}

class TableViewTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        window->makeKeyAndVisible();
        table = TableView::create({ 0, 0, 320, 440 });
        window->addSubview(table);
        rows->sections = { numbered(30) };
        table->setDataSource(rows);
        table->setDelegate(rows);
    }
    std::vector<int> visibleRows()
    {
        std::vector<int> out;
        for (auto& p : table->indexPathsForVisibleRows())
            out.push_back(p.row);
        return out;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

TEST_F(TableViewTest, AsksForExactlyTheVisibleRowsAndReusesCells)
{
    table->reloadData();
    window->layoutIfNeeded();
    // 440 points of 44-point rows: rows 0 to 9.
    EXPECT_EQ(visibleRows(), range(0, 10));
    EXPECT_EQ(rows->asked.size(), 10u);
    EXPECT_EQ(rows->made.size(), 10u);
    EXPECT_EQ(table->contentSize().height, 30 * 44);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 3 })->textLabel()->text(), "row 3");
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 12 }), nullptr);

    // Scrolling by 100 points shows rows 2 to 12; rows 10 to 12 reuse the cells of 0 and 1
    // and make one more.
    rows->asked.clear();
    table->setContentOffset({ 0, 100 });
    EXPECT_EQ(visibleRows(), range(2, 13));
    EXPECT_EQ(rows->asked, (std::vector<IndexPath> { { 0, 10 }, { 0, 11 }, { 0, 12 } }));
    EXPECT_EQ(rows->made.size(), 11u);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 12 })->frame(), Rect(0, 12 * 44, 320, 44));

    // A drag with the finger scrolls too; far down only the last rows are asked for.
    rows->asked.clear();
    table->setContentOffset({ 0, 30 * 44 - 440 });
    EXPECT_EQ(visibleRows(), range(20, 30));
    EXPECT_EQ(rows->made.size(), 11u) << "no new cells while scrolling";
    rows->asked.clear();
    // One point a step: the finger stops rather than flicks.
    window->drag({ 100, 300 }, { 100, 344 }, 44);
    advance(1);
    EXPECT_EQ(table->contentOffset().y, 30 * 44 - 440 - 44);
    EXPECT_EQ(rows->asked, (std::vector<IndexPath> { { 0, 19 } }));

    // Reloading asks again for the visible rows only.
    rows->asked.clear();
    table->reloadData();
    EXPECT_EQ(visibleRows().size(), 10u);
    EXPECT_EQ(rows->asked.size(), 10u);
    EXPECT_EQ(rows->made.size(), 11u);
}

TEST_F(TableViewTest, HeightsHeadersSectionsAndScrollingToARow)
{
    rows->sections = { numbered(3), numbered(5) };
    rows->rowHeight = [](IndexPath p) { return p.section == 0 ? 100.0 : 60.0; };
    auto header = View::create({ 0, 0, 320, 50 });
    table->setTableHeaderView(header);

    // 0.01 counts as no header at all.
    rows->headerHeight = 0.01;
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 0 }), Rect(0, 50 + 300, 320, 60));
    EXPECT_EQ(table->contentSize().height, 50 + 300 + 300);

    rows->headerHeight = 20;
    table->reloadData();
    EXPECT_EQ(table->rectForHeaderInSection(1), Rect(0, 50 + 20 + 300, 320, 20));
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 0 }), Rect(0, 50 + 20 + 300 + 20, 320, 60));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 395 }), (IndexPath { 1, 0 }));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 10 }), std::nullopt);

    table->scrollToRowAtIndexPath({ 0, 1 }, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, 50 + 20 + 100);
    table->scrollToRowAtIndexPath({ 0, 0 }, TableViewScrollPosition::None, false);
    EXPECT_EQ(table->contentOffset().y, 50 + 20);
    // Never past the end of the content.
    table->scrollToRowAtIndexPath({ 1, 4 }, TableViewScrollPosition::Top, false);
    EXPECT_EQ(table->contentOffset().y, table->contentSize().height - 440);
    auto visible = table->indexPathsForVisibleRows();
    EXPECT_EQ(visible.back(), (IndexPath { 1, 4 }));

    // Header views come from the delegate; in the plain style they stay on top while
    // their section scrolls under them.
    struct WithHeaders : Rows {
        std::shared_ptr<View> viewForHeaderInSection(TableView&, int s) override
        {
            auto v = View::create();
            v->setTag(100 + s);
            return v;
        }
    };
    auto headed = std::make_shared<WithHeaders>();
    headed->sections = { numbered(20), numbered(20) };
    headed->headerHeight = 30;
    auto plain = TableView::create({ 0, 0, 320, 440 });
    plain->setDataSource(headed);
    plain->setDelegate(headed);
    plain->setContentOffset({ 0, 200 });
    plain->layoutIfNeeded();
    ASSERT_NE(plain->headerViewForSection(0), nullptr);
    EXPECT_EQ(plain->headerViewForSection(0)->tag(), 100);
    EXPECT_EQ(plain->headerViewForSection(0)->frame().y(), 200);
    // Near the end of section 0 the next header pushes it up.
    double section1 = plain->rectForHeaderInSection(1).y();
    plain->setContentOffset({ 0, section1 - 10 });
    EXPECT_EQ(plain->headerViewForSection(0)->frame().y(), section1 - 30);
    EXPECT_EQ(plain->headerViewForSection(1)->frame().y(), section1);

    // The grouped style treats 0 as its own spacing.
    auto grouped = TableView::create({ 0, 0, 320, 440 }, TableViewStyle::Grouped);
    rows->headerHeight = 0;
    rows->rowHeight = nullptr;
    grouped->setDataSource(rows);
    grouped->setDelegate(rows);
    EXPECT_EQ(grouped->rectForRowAtIndexPath({ 0, 0 }).y(), TableView::kGroupedSectionSpacing);
}

TEST_F(TableViewTest, TapSelectsUnlessARecognizerOrADragTakesTheTouch)
{
    window->tap({ 100, 44 * 2 + 10 });
    EXPECT_EQ(rows->selected, (std::vector<IndexPath> { { 0, 2 } }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));
    EXPECT_TRUE(table->cellForRowAtIndexPath({ 0, 2 })->isSelected());
    table->deselectRowAtIndexPath({ 0, 2 }, true);
    EXPECT_FALSE(table->cellForRowAtIndexPath({ 0, 2 })->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    // A drag scrolls instead of selecting.
    window->drag({ 100, 300 }, { 100, 200 });
    EXPECT_EQ(rows->selected.size(), 1u);

    // While editing, the app puts a tap recogniser on the table; it takes the tap.
    int taps = 0;
    auto tap = TapGestureRecognizer::create();
    tap->addAction([&](GestureRecognizer&) { ++taps; });
    table->addGestureRecognizer(tap);
    window->tap({ 100, 250 });
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(rows->selected.size(), 1u);
}

TEST_F(TableViewTest, AStrokeAcrossTheTableIsLeftToASwipeBackRecognizer)
{
    int swipes = 0;
    auto swipe = SwipeGestureRecognizer::create();
    swipe->addAction([&](GestureRecognizer&) { ++swipes; });
    window->addGestureRecognizer(swipe);
    window->drag({ 20, 200 }, { 150, 215 });
    EXPECT_EQ(swipes, 1);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_TRUE(rows->selected.empty());
    // A stroke down the table scrolls it instead.
    window->drag({ 100, 300 }, { 105, 200 }, 100);
    EXPECT_EQ(swipes, 1);
    EXPECT_EQ(table->contentOffset().y, 100);
}

TEST_F(TableViewTest, SwipeToDeleteAndDeletesInsideOneUpdate)
{
    rows->sections = { numbered(30) };
    table->reloadData();
    // Without commitEditingStyle there is no swipe-to-delete.
    window->drag({ 250, 22 }, { 150, 22 });
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), std::nullopt);

    rows->deletable = true;
    window->drag({ 250, 66 }, { 150, 66 });
    ASSERT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 1 }));
    auto button = table->cellForRowAtIndexPath({ 0, 1 })->deleteConfirmationButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "删除");

    // A tap elsewhere only hides it.
    window->tap({ 100, 200 });
    EXPECT_EQ(table->indexPathForDeleteConfirmation(), std::nullopt);
    EXPECT_TRUE(rows->selected.empty());

    window->drag({ 250, 66 }, { 150, 66 });
    rows->asked.clear();
    window->tap({ 300, 66 });
    EXPECT_EQ(rows->sections[0].size(), 29u);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 1 })->textLabel()->text(), "row 2");
    EXPECT_EQ(rows->asked, (std::vector<IndexPath> { { 0, 9 } })) << "only the row that came into view";
    EXPECT_EQ(table->contentSize().height, 29 * 44);

    // Several rows deleted inside one update: the cells below move up.
    rows->asked.clear();
    table->beginUpdates();
    rows->sections[0].erase(rows->sections[0].begin() + 3);
    table->deleteRowsAtIndexPaths({ { 0, 3 } }, TableViewRowAnimation::None);
    rows->sections[0].erase(rows->sections[0].begin());
    table->deleteRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::None);
    EXPECT_TRUE(rows->asked.empty()) << "nothing happens before the update ends";
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 27);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 })->textLabel()->text(), "row 2");
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 2 })->textLabel()->text(), "row 5");
    EXPECT_EQ(rows->asked.size(), 2u);

    // A data source that disagrees with the update is reloaded, not trusted.
    rows->sections[0].pop_back();
    table->insertRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::None);
    EXPECT_EQ(table->numberOfRowsInSection(0), 26);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 })->textLabel()->text(), "row 2");
}

}

namespace {

TEST_F(TableViewTest, ATableOfTenThousandRowsMakesCellsOnlyForTheScreenAndReachesEveryRow)
{
    rows->sections = { numbered(5000), numbered(5000) };
    rows->rowHeight = [](IndexPath p) { return p.row % 2 ? 30.0 : 50.0; };
    rows->headerHeight = 20;
    table->reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(table->contentSize().height, 2 * (20 + 2500 * 80));
    EXPECT_EQ(table->rectForRowAtIndexPath({ 1, 4999 }), Rect(0, 20 + 200000 + 20 + 2499 * 80 + 50, 320, 30));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 20 + 200000 + 20 + 81 }), (IndexPath { 1, 2 }));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 10, 20 + 200000 + 5 }), std::nullopt) << "a section header";

    // Scrolling to the end a screen at a time asks for each row once and keeps making
    // no more cells than a screen holds.
    std::set<IndexPath> met(rows->asked.begin(), rows->asked.end());
    for (double y = 0; y < table->contentSize().height; y += 400) {
        table->setContentOffset({ 0, std::min(y, table->maximumContentOffset().y) });
        ASSERT_LE(table->visibleCells().size(), 16u);
    }
    met.insert(rows->asked.begin(), rows->asked.end());
    EXPECT_EQ(met.size(), 10000u);
    EXPECT_EQ(rows->asked.size(), 10000u) << "no row is asked for twice on the way down";
    EXPECT_LE(rows->made.size(), 16u);
    EXPECT_EQ(visibleRows().back(), 4999);
}

}
