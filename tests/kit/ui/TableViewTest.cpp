#include "kit/ui/TableView.h"
#include "UiTestSupport.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <map>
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
    std::function<double(IndexPath)> estimate;
    // How often each row's exact height was asked for.
    std::map<IndexPath, int> heightAsks;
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
        // A row the list no longer has is a fault of the table, not of the list.
        EXPECT_LT(std::size_t(p.row), sections.at(std::size_t(p.section)).size());
        ++heightAsks[p];
        return rowHeight ? std::optional(rowHeight(p)) : std::nullopt;
    }
    std::optional<double> estimatedHeightForRowAtIndexPath(TableView&, IndexPath p) override
    {
        return estimate ? std::optional(estimate(p)) : std::nullopt;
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

namespace {

// Rows of three heights, estimated alike; the heights a table measured in one go would give.
double unevenRow(IndexPath p)
{
    return p.row % 3 == 0 ? 30.0 : p.row % 3 == 1 ? 60.0 : 90.0;
}

double unevenTop(int row)
{
    return (row / 3) * 180.0 + (row % 3 >= 1 ? 30 : 0) + (row % 3 == 2 ? 60 : 0);
}

TEST_F(TableViewTest, EstimatedRowsAreMeasuredOnScreenFirstAndTheRestBetweenEventsEachOnce)
{
    constexpr int kRows = 10000;
    rows->sections = { numbered(kRows) };
    rows->rowHeight = unevenRow;
    rows->estimate = [](IndexPath) { return 50.0; };
    auto footer = View::create({ 0, 0, 320, 40 });
    table->setTableFooterView(footer);
    table->reloadData();
    window->layoutIfNeeded();

    // Only the rows that show are measured before the screen is drawn (with the one the
    // estimates showed next), and they show at their own heights: 440 points hold rows 0
    // to 7.
    EXPECT_EQ(visibleRows(), range(0, 8));
    EXPECT_LE(rows->heightAsks.size(), 10u);
    for (int row : { 0, 1, 2, 7 })
        EXPECT_EQ(
            table->cellForRowAtIndexPath({ 0, row })->frame(), Rect(0, unevenTop(row), 320, unevenRow({ 0, row })));
    EXPECT_EQ(table->estimatedRowCount(), std::size_t(kRows) - rows->heightAsks.size());

    // Between events the others follow, each asked for once; the geometry is then the one
    // of a table measured at once, the footer at the end included.
    ASSERT_TRUE(runUntil([&] { return table->estimatedRowCount() == 0; }));
    EXPECT_EQ(rows->heightAsks.size(), std::size_t(kRows));
    EXPECT_TRUE(std::ranges::all_of(rows->heightAsks, [](const auto& ask) { return ask.second == 1; }));
    const double rowsHeight = unevenTop(kRows - 1) + unevenRow({ 0, kRows - 1 });
    EXPECT_EQ(table->contentSize().height, rowsHeight + 40);
    EXPECT_EQ(table->rectForRowAtIndexPath({ 0, kRows - 1 }), Rect(0, unevenTop(kRows - 1), 320, 30));
    window->layoutIfNeeded();
    EXPECT_EQ(footer->frame().y(), rowsHeight);
    table->setContentOffset(table->maximumContentOffset());
    EXPECT_EQ(visibleRows().back(), kRows - 1);
    EXPECT_EQ(rows->heightAsks.size(), std::size_t(kRows)) << "no row is measured twice";

    // Reloading starts again from the estimates, as the list may have changed.
    rows->heightAsks.clear();
    rows->sections = { numbered(30) };
    table->reloadData();
    table->setContentOffset({ 0, 0 });
    window->layoutIfNeeded();
    EXPECT_LE(rows->heightAsks.size(), 10u);
    ASSERT_TRUE(runUntil([&] { return table->estimatedRowCount() == 0; }));
    EXPECT_EQ(table->contentSize().height, unevenTop(29) + 90 + 40);
}

TEST_F(TableViewTest, WhatShowsStaysInPlaceWhileTheRowsAboveItAreMeasured)
{
    constexpr int kRows = 3000;
    rows->sections = { numbered(kRows) };
    rows->rowHeight = unevenRow;
    rows->estimate = [](IndexPath) { return 50.0; };
    table->reloadData();
    window->layoutIfNeeded();
    ASSERT_LE(rows->heightAsks.size(), 10u);

    // A jump far down before the rows above were measured: row 2000 stands at the top and
    // only the rows on screen are measured.
    table->setContentOffset({ 0, 2000 * 50 + 20 });
    window->layoutIfNeeded();
    EXPECT_LE(rows->heightAsks.size(), 30u);
    auto topCell = table->cellForRowAtIndexPath({ 0, 2000 });
    ASSERT_TRUE(topCell);
    const Point shownAt = topCell->convertPointTo({ 0, 0 }, window.get());

    // The rows above are measured between events; row 2000 does not move on the screen.
    ASSERT_TRUE(runUntil([&] { return table->estimatedRowCount() == 0; }));
    window->layoutIfNeeded();
    ASSERT_EQ(table->cellForRowAtIndexPath({ 0, 2000 }), topCell);
    EXPECT_EQ(topCell->convertPointTo({ 0, 0 }, window.get()), shownAt);
    EXPECT_EQ(topCell->frame().y(), unevenTop(2000));
    EXPECT_EQ(table->contentSize().height, unevenTop(kRows - 1) + unevenRow({ 0, kRows - 1 }));

    // Rows that come in at the top under a finger do not push down those below them
    // either: a fresh table scrolled up from far down.
    rows->heightAsks.clear();
    table->reloadData();
    table->setContentOffset({ 0, 1000 * 50 });
    window->layoutIfNeeded();
    auto held = table->cellForRowAtIndexPath({ 0, 1003 });
    ASSERT_TRUE(held);
    const Point before = held->convertPointTo({ 0, 0 }, window.get());
    window->drag({ 100, 100 }, { 100, 300 }, 200);
    EXPECT_EQ(held->convertPointTo({ 0, 0 }, window.get()).y, before.y + 200);
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 1003 }), held);
    EXPECT_LT(rows->heightAsks.size(), 40u) << "only the rows the finger brought in";
}

TEST_F(TableViewTest, ScrollingToAnEstimatedRowLandsItExactly)
{
    rows->sections = { numbered(3000) };
    rows->rowHeight = unevenRow;
    rows->estimate = [](IndexPath) { return 50.0; };
    struct Case {
        int row;
        TableViewScrollPosition position;
    };
    const Case cases[] = {
        { 2000, TableViewScrollPosition::Top },
        { 1501, TableViewScrollPosition::Bottom },
        { 2502, TableViewScrollPosition::Middle },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        table->reloadData();
        table->setContentOffset({ 0, 0 });
        window->layoutIfNeeded();
        table->scrollToRowAtIndexPath({ 0, c.row }, c.position, false);
        window->layoutIfNeeded();
        auto cell = table->cellForRowAtIndexPath({ 0, c.row });
        ASSERT_TRUE(cell);
        Rect shown = cell->convertRectTo(cell->bounds(), table.get());
        EXPECT_EQ(shown.height(), unevenRow({ 0, c.row }));
        const Rect bounds = table->bounds();
        switch (c.position) {
        case TableViewScrollPosition::Top:
            EXPECT_EQ(shown.minY(), bounds.minY());
            break;
        case TableViewScrollPosition::Bottom:
            EXPECT_EQ(shown.maxY(), bounds.maxY());
            break;
        default:
            EXPECT_EQ(shown.midY(), bounds.midY());
            break;
        }
    }
}

TEST_F(TableViewTest, AListThatShrankWhileRowsWereLeftToMeasureIsNotAskedPastItsEnd)
{
    rows->sections = { numbered(5000) };
    rows->rowHeight = unevenRow;
    rows->estimate = [](IndexPath) { return 50.0; };
    table->reloadData();
    window->layoutIfNeeded();
    // The list loses rows and says so before the measuring between events goes on.
    rows->sections = { numbered(12) };
    table->reloadData();
    RunLoop::main().drain();
    window->layoutIfNeeded();
    ASSERT_TRUE(runUntil([&] { return table->estimatedRowCount() == 0; }));
    EXPECT_EQ(table->numberOfRowsInSection(0), 12);
    EXPECT_EQ(table->contentSize().height, unevenTop(11) + 90);
}

}
