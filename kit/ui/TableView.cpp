/*
 * A scrolling table that gets section and row counts and cells from a data source, and heights and
 * section views from a delegate. loadGeometry stores each section's row heights with running row
 * ends, and computeOffsets stacks the sections under the table header. Lookups by y then
 * binary-search section bottoms and row ends. updateVisibleViews runs on each layout and scroll:
 * it returns cells that left the screen to a reuse pool and asks for cells for rows coming in.
 * Estimated rows are measured as they show, before a scroll to them, and in short posted slices;
 * the offset absorbs any growth above.
 */
#include "kit/ui/TableView.h"

#include "kit/foundation/Log.h"
#include "kit/ui/SwipeGestureRecognizer.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kit {

std::shared_ptr<TableView> TableView::create(Rect frame, TableViewStyle style)
{
    return View::make<TableView>(frame, style);
}

// A grouped table defaults to spacing above and below each section, a plain one to none.
TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
    , m_sectionHeaderHeight(style == TableViewStyle::Grouped ? kGroupedSectionSpacing : 0)
    , m_sectionFooterHeight(style == TableViewStyle::Grouped ? kGroupedSectionSpacing : 0)
{
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244) : Color::whiteColor());
}

void TableView::didCreate()
{
    ScrollView::didCreate();
    // Swipe-to-delete is the table's own stroke, as on the phone: it starts anywhere on an
    // editable row, a button of the row included, and takes the touch from what is there.
    auto swipe = SwipeGestureRecognizer::create();
    swipe->setDirection(SwipeGestureRecognizer::Left);
    // Held weakly, so these closures do not keep the table alive. Once the table is gone, the
    // swipe never begins.
    std::weak_ptr<TableView> weak = self<TableView>();
    swipe->setShouldBegin([weak](GestureRecognizer& recognizer) {
        auto table = weak.lock();
        auto path = table ? table->rowUnderSwipe(recognizer) : std::nullopt;
        return path && table->canDeleteRowAtIndexPath(*path);
    });
    swipe->addAction([weak](GestureRecognizer& recognizer) {
        auto table = weak.lock();
        if (!table)
            return;
        // The row is looked up again when the swipe is recognised, from where the finger came
        // down.
        if (auto path = table->rowUnderSwipe(recognizer))
            table->showDeleteConfirmationForRowAtIndexPath(*path);
    });
    addGestureRecognizer(swipe);
}

std::optional<IndexPath> TableView::rowUnderSwipe(const GestureRecognizer& recognizer)
{
    auto swipe = dynamic_cast<const SwipeGestureRecognizer*>(&recognizer);
    if (!swipe)
        return std::nullopt;
    // The start point is in window coordinates, so it is converted into the table's coordinates
    // before rows are hit-tested.
    return indexPathForRowAtPoint(convertPointFrom(swipe->startLocation(), nullptr));
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    // Nothing is asked of the new data source here. The geometry is rebuilt at the next layout or
    // query.
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    // The scroll view gets the delegate too, and the table keeps its own typed reference.
    ScrollView::setDelegate(delegate);
    m_tableDelegate = std::move(delegate);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    replaceKeptSubview(m_tableHeaderView, std::move(view));
    // The header's height shifts every section, so the offsets are stacked again right away.
    computeOffsets();
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    replaceKeptSubview(m_tableFooterView, std::move(view));
    computeOffsets();
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    replaceKeptSubview(m_backgroundView, std::move(view), true);
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    setNeedsLayout();
}

void TableView::setSeparatorColor(Color color)
{
    m_separatorColor = std::move(color);
    setNeedsLayout();
}

void TableView::setSeparatorInset(EdgeInsets inset)
{
    m_separatorInset = inset;
    setNeedsLayout();
}

// ---- data and geometry

void TableView::reloadData()
{
    // The delete button goes before its cell leaves. Every visible cell goes to the reuse pool and
    // the selection is dropped; the geometry is rebuilt lazily.
    hideDeleteConfirmation();
    for (auto& [path, cell] : m_visibleCells)
        enqueue(cell);
    m_visibleCells.clear();
    for (auto& [section, view] : m_headerViews)
        view->removeFromSuperview();
    for (auto& [section, view] : m_footerViews)
        view->removeFromSuperview();
    m_headerViews.clear();
    m_footerViews.clear();
    m_selected.reset();
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::ensureData()
{
    // While a load is running, a data source that calls back into the table gets the partly built
    // geometry instead of a nested reload.
    if (m_needsReload && !m_loading)
        loadGeometry();
}

// With no answer, the table's default is used. A grouped table also treats 0 as the default, and
// anything under 1 becomes 0: in a plain table 0.5 gives 0 and 20 gives 20.
double TableView::normalisedSectionHeight(std::optional<double> answer, double fallback) const
{
    if (!answer)
        return fallback;
    if (*answer == 0 && m_style == TableViewStyle::Grouped)
        return fallback;
    return *answer < 1 ? 0 : *answer;
}

void TableView::loadGeometry()
{
    // Cleared before any callback, so a query made by the data source during the load does not
    // start another one.
    m_needsReload = false;
    m_loading = true;
    // Holds the table alive while callbacks run, in case one drops the last outside reference.
    auto keep = self<TableView>();
    auto source = dataSource();
    auto del = delegate();
    m_sections.clear();
    m_estimatedRows = 0;
    m_measuringFrom = {};
    // Negative counts from the data source become 0, here and for rows.
    int sections = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < sections; ++s) {
        Section section;
        int rows = std::max(0, source->numberOfRowsInSection(*this, s));
        section.headerHeight = normalisedSectionHeight(
            del ? del->heightForHeaderInSection(*this, s) : std::nullopt, m_sectionHeaderHeight);
        section.footerHeight = normalisedSectionHeight(
            del ? del->heightForFooterInSection(*this, s) : std::nullopt, m_sectionFooterHeight);
        section.rowHeights.reserve(std::size_t(rows));
        section.rowEnds.reserve(std::size_t(rows));
        section.estimated.assign(std::size_t(rows), false);
        double end = 0;
        for (int r = 0; r < rows; ++r) {
            // An estimate wins over an exact height, which is asked only when there is none. With
            // neither, the table's row height is used; negative heights become 0.
            auto guess = del ? del->estimatedHeightForRowAtIndexPath(*this, { s, r }) : std::nullopt;
            std::optional<double> answer;
            if (guess) {
                answer = guess;
                section.estimated[std::size_t(r)] = true;
                ++section.estimatedCount;
            } else if (del) {
                answer = del->heightForRowAtIndexPath(*this, { s, r });
            }
            double height = std::max(0.0, answer.value_or(m_rowHeight));
            end += height;
            section.rowHeights.push_back(height);
            // Row ends are running sums from the first row's top: heights 44 and 60 give ends 44
            // and 104.
            section.rowEnds.push_back(end);
        }
        m_estimatedRows += section.estimatedCount;
        m_sections.push_back(std::move(section));
    }
    m_loading = false;
    computeOffsets();
    // Any estimated rows are then measured in slices between events.
    postMeasuring();
}

// Replaces estimates in rows [from, to) of one section with measured heights. grewAbove collects
// the growth of rows that start above anchorY, and enough may stop the loop after any measured
// row. It returns the row to resume from.
std::size_t TableView::measureRows(std::size_t s, std::size_t from, std::size_t to, double anchorY, double& grewAbove,
    const std::function<bool()>& enough)
{
    auto keep = self<TableView>();
    auto del = delegate();
    Section& section = m_sections[s];
    to = std::min(to, section.rowCount());
    std::size_t row = from;
    bool changed = false;
    // A delegate that asks the table about itself meanwhile is answered from the geometry
    // as it stands, not from a new one made in the middle of this.
    bool wasLoading = std::exchange(m_loading, true);
    while (row < to && section.estimatedCount > 0) {
        std::size_t r = row++;
        if (!section.estimated[r])
            continue;
        section.estimated[r] = false;
        --section.estimatedCount;
        --m_estimatedRows;
        auto answer = del ? del->heightForRowAtIndexPath(*this, { int(s), int(r) }) : std::nullopt;
        double height = std::max(0.0, answer.value_or(m_rowHeight));
        double old = section.rowHeights[r];
        if (height != old) {
            // The row ends are not yet updated, so this is the row's old top. With anchor 500, a
            // row at 300 going from 44 to 80 adds 36.
            double top = section.rowsTop() + (r > 0 ? section.rowEnds[r - 1] : 0);
            if (top < anchorY)
                grewAbove += height - old;
            section.rowHeights[r] = height;
            changed = true;
        }
        // Checked only after a row is actually measured, so each call measures at least one
        // estimated row in range.
        if (enough && enough())
            break;
    }
    m_loading = wasLoading;
    if (changed) {
        // The ends are added up again rather than shifted, so that they stay the sums a
        // table measured in one go would have.
        double end = from > 0 ? section.rowEnds[from - 1] : 0;
        // Rows before from cannot have changed, so the sums start from the end of the row before
        // it.
        for (std::size_t r = from; r < section.rowCount(); ++r) {
            end += section.rowHeights[r];
            section.rowEnds[r] = end;
        }
        // measureRowsBetweenEvents compares this counter to know whether it must lay out again.
        ++m_heightChanges;
        computeOffsets();
    }
    return row;
}

void TableView::measureRowsOnScreen()
{
    // The flag stops a nested call, from anything this triggers, from measuring again. A pending
    // reload would discard the results.
    if (m_estimatedRows == 0 || m_measuringOnScreen || m_needsReload)
        return;
    auto keep = self<TableView>();
    m_measuringOnScreen = true;
    // Rows that start above the top of the bounds push what shows down as they grow; the
    // offset follows them, so that what shows stays where it is.
    double grewAbove = 0;
    // The offset moves only at the end, so the visible window is pushed down by the growth so far.
    // After 36 points above, it lies 36 lower in the content.
    auto shown = [&] {
        Rect visible = bounds();
        visible.origin.y += grewAbove;
        return visible;
    };
    // Rows that come out lower than their estimate bring more rows into view.
    for (bool measured = true; measured && m_estimatedRows > 0;) {
        // Another pass runs after any pass that measured something, until a pass measures nothing
        // or no estimates remain.
        measured = false;
        for (std::size_t s = sectionEndingBelow(shown().minY());
             s < m_sections.size() && m_sections[s].top < shown().maxY(); ++s) {
            const Section& section = m_sections[s];
            if (section.estimatedCount == 0)
                continue;
            Rect visible = shown();
            std::size_t first = rowEndingBelow(section, visible.minY());
            // The row that the bottom edge cuts shows too.
            std::size_t end = std::min(rowEndingBelow(section, visible.maxY()) + 1, section.rowCount());
            std::size_t before = m_estimatedRows;
            measureRows(s, first, end, visible.minY(), grewAbove);
            measured = measured || m_estimatedRows != before;
        }
    }
    m_measuringOnScreen = false;
    if (grewAbove != 0)
        setContentOffset({ contentOffset().x, contentOffset().y + grewAbove });
}

void TableView::postMeasuring()
{
    // At most one measuring slice is posted at a time, and none when every row is measured.
    if (m_measuringPosted || m_estimatedRows == 0)
        return;
    m_measuringPosted = true;
    std::weak_ptr<TableView> weak = self<TableView>();
    // A table freed before the slice runs is skipped.
    RunLoop::main().post([weak] {
        if (auto table = weak.lock())
            table->measureRowsBetweenEvents();
    });
}

void TableView::measureRowsBetweenEvents()
{
    m_measuringPosted = false;
    // The rows of a list that changed wait for the next load of the geometry, which posts
    // the measuring again.
    if (m_needsReload || m_loading || m_estimatedRows == 0)
        return;
    auto keep = self<TableView>();
    // A short while of the main thread's time, whatever clock the app reads: an event that
    // comes meanwhile waits no longer than that.
    using Steady = std::chrono::steady_clock;
    // Uses the steady clock's real time, independent of any clock the app controls.
    const auto until = Steady::now() + std::chrono::milliseconds(kMeasuringSliceMilliseconds);
    auto enough = [until] { return Steady::now() >= until; };
    const auto changes = m_heightChanges;
    double grewAbove = 0;
    // Resumes where the previous slice stopped.
    auto s = std::size_t(m_measuringFrom.section);
    auto row = std::size_t(m_measuringFrom.row);
    while (s < m_sections.size()) {
        // Sections with no estimates left, or already done, are skipped.
        if (m_sections[s].estimatedCount == 0 || row >= m_sections[s].rowCount()) {
            ++s;
            row = 0;
            continue;
        }
        // The anchor is the current offset plus the growth so far, matching where the offset will
        // end up.
        row = measureRows(s, row, m_sections[s].rowCount(), contentOffset().y + grewAbove, grewAbove, enough);
        // Stops if a delegate callback asked for a reload, or if the slice's time is up.
        if (m_needsReload || enough())
            break;
    }
    m_measuringFrom = { int(s), int(row) };
    // A reload resets the position in loadGeometry, so nothing more is done here.
    if (m_needsReload)
        return;
    if (grewAbove != 0)
        setContentOffset({ contentOffset().x, contentOffset().y + grewAbove });
    // Rows on the screen move when one above them changed before the screen was laid out.
    if (m_heightChanges != changes)
        setNeedsLayout();
    // Posts again only while estimated rows remain.
    postMeasuring();
}

void TableView::computeOffsets()
{
    // Sections start below the table header, and each starts at the previous one's bottom. The
    // table footer adds to the content height.
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    for (auto& section : m_sections) {
        section.top = y;
        y = section.bottom();
    }
    if (m_tableFooterView)
        y += m_tableFooterView->frame().height();
    setContentSize({ bounds().width(), y });
}

bool TableView::validIndexPath(IndexPath p) const
{
    return p.section >= 0 && p.section < int(m_sections.size()) && p.row >= 0
        && p.row < int(m_sections[std::size_t(p.section)].rowCount());
}

double TableView::rowTop(IndexPath p) const
{
    const auto& section = m_sections[std::size_t(p.section)];
    // With section top 100, header 28 and row ends 44 and 104, row 2 starts at 100 + 28 + 104 =
    // 232.
    return section.top + section.headerHeight + (p.row > 0 ? section.rowEnds[std::size_t(p.row - 1)] : 0);
}

std::size_t TableView::sectionEndingBelow(double y) const
{
    // Finds the first section whose bottom is below y. With bottoms 400 and 600, y 400 gives index
    // 1, since a section ending exactly at y does not hold it.
    auto it = std::ranges::upper_bound(m_sections, y, {}, [](const Section& section) { return section.bottom(); });
    return std::size_t(it - m_sections.begin());
}

std::size_t TableView::rowEndingBelow(const Section& section, double y) const
{
    double rowsTop = section.top + section.headerHeight;
    // Ends are relative to the first row's top. A y past the last row gives the row count.
    return std::size_t(std::ranges::upper_bound(section.rowEnds, y - rowsTop) - section.rowEnds.begin());
}

int TableView::numberOfSections()
{
    // The public queries load the geometry first if a reload is pending.
    ensureData();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section)
{
    ensureData();
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return int(m_sections[std::size_t(section)].rowCount());
}

std::size_t TableView::estimatedRowCount()
{
    ensureData();
    return m_estimatedRows;
}

Rect TableView::rectForRowAtIndexPath(IndexPath p)
{
    ensureData();
    if (!validIndexPath(p))
        return {};
    // An invalid path gives an empty rect. Rows span the full width from x 0.
    return { 0, rowTop(p), bounds().width(), m_sections[std::size_t(p.section)].rowHeight(std::size_t(p.row)) };
}

Rect TableView::rectForHeaderInSection(int s)
{
    ensureData();
    if (s < 0 || s >= int(m_sections.size()))
        return {};
    const auto& section = m_sections[std::size_t(s)];
    return { 0, section.top, bounds().width(), section.headerHeight };
}

Rect TableView::rectForFooterInSection(int s)
{
    ensureData();
    if (s < 0 || s >= int(m_sections.size()))
        return {};
    const auto& section = m_sections[std::size_t(s)];
    return { 0, section.top + section.headerHeight + section.rowsHeight(), bounds().width(), section.footerHeight };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point)
{
    ensureData();
    // Rows of no height hold no point, so the first row ending below the point holds it
    // when it starts at or above it.
    for (std::size_t s = sectionEndingBelow(point.y); s < m_sections.size(); ++s) {
        // A point in a header gives row 0 starting below it, and one in a footer gives the row
        // count; both find no row. The next section then starts below the point, and the loop
        // stops.
        const auto& section = m_sections[s];
        if (point.y < section.top)
            break;
        std::size_t r = rowEndingBelow(section, point.y);
        if (r < section.rowCount() && point.y >= rowTop({ int(s), int(r) }))
            return IndexPath { int(s), int(r) };
    }
    return std::nullopt;
}

// ---- cells on screen

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    // Hides the button, detaches the cell and unhooks it from the table. A cell with no identifier
    // is dropped, not pooled.
    cell->hideDeleteConfirmation();
    cell->removeFromSuperview();
    cell->setTableView(nullptr);
    if (!cell->reuseIdentifier().empty())
        m_reusePool[cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    // Takes the most recently pooled cell and prepares it before returning it. Null means the data
    // source must make a new cell.
    auto it = m_reusePool.find(identifier);
    if (it == m_reusePool.end() || it->second.empty())
        return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::layoutSubviews()
{
    // The geometry comes first, then the offsets, since the header may have resized. Then the
    // cells, and finally the scroll view's own layout.
    ensureData();
    computeOffsets();
    updateVisibleViews();
    ScrollView::layoutSubviews();
}

void TableView::didChangeContentOffset()
{
    // Rows come and go as the table scrolls, not only at the next layout pass.
    if (!m_needsReload)
        updateVisibleViews();
}

void TableView::updateVisibleViews()
{
    auto keep = self<TableView>();
    // Measuring first places the cells at measured heights, not at estimates.
    measureRowsOnScreen();
    double width = bounds().width();
    Rect visible = bounds();
    if (m_backgroundView)
        m_backgroundView->setFrame(visible);
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({ 0, 0, width, m_tableHeaderView->frame().height() });
    if (m_tableFooterView) {
        double h = m_tableFooterView->frame().height();
        // The table footer sits at the bottom of the content.
        m_tableFooterView->setFrame({ 0, contentSize().height - h, width, h });
    }
    auto overlaps = [&](double top, double height) {
        // A row of no height never counts as showing.
        return height > 0 && top < visible.maxY() && top + height > visible.minY();
    };

    // Cells that left the screen go back for reuse first, so that the data source can
    // reuse them for the rows that come in.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        // Cells whose path no longer exists also go, as well as those that scrolled off.
        if (validIndexPath(it->first) && overlaps(rowTop(it->first), rectForRowAtIndexPath(it->first).height())) {
            ++it;
            continue;
        }
        // A delete button cannot outlive its cell.
        if (m_deleteRow == it->first)
            m_deleteRow.reset();
        enqueue(it->second);
        it = m_visibleCells.erase(it);
    }

    // Only the sections and rows that overlap the screen are looked at; headers and footers
    // of the sections outside it go away first.
    std::size_t firstSection = sectionEndingBelow(visible.minY());
    // The sections range from the first ending below the top to the first starting at or below the
    // bottom.
    std::size_t endSection = firstSection;
    while (endSection < m_sections.size() && m_sections[endSection].top < visible.maxY())
        ++endSection;
    for (auto* views : { &m_headerViews, &m_footerViews }) {
        for (auto it = views->begin(); it != views->end();) {
            if (std::size_t(it->first) >= firstSection && std::size_t(it->first) < endSection) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            it = views->erase(it);
        }
    }

    auto source = dataSource();
    for (std::size_t sectionIndex = firstSection; sectionIndex < endSection; ++sectionIndex) {
        int s = int(sectionIndex);
        const auto& section = m_sections[sectionIndex];
        placeSectionViews(s, visible);
        // Rows start at the first that ends below the top, and the loop stops at one starting at
        // or below the bottom.
        for (std::size_t row = rowEndingBelow(section, visible.minY()); row < section.rowCount(); ++row) {
            int r = int(row);
            IndexPath path { s, r };
            double y = rowTop(path);
            double h = section.rowHeight(row);
            if (y >= visible.maxY())
                break;
            if (!overlaps(y, h))
                continue;
            auto it = m_visibleCells.find(path);
            // Only rows without a cell are asked for. A missing cell is logged and asked for again
            // on the next pass.
            if (it == m_visibleCells.end() && source) {
                auto cell = source->cellForRowAtIndexPath(*this, path);
                if (!cell) {
                    kit::log("table: the data source gave no cell for row ", r, " of section ", s);
                } else {
                    cell->setTableView(keep);
                    // An off-screen selected row gets its look when its cell comes in.
                    cell->setSelected(m_selected == path);
                    it = m_visibleCells.emplace(path, cell).first;
                    if (m_backgroundView)
                        insertSubviewAbove(cell, m_backgroundView.get());
                    else
                        insertSubview(cell, 0);
                    cell->setFrame({ 0, y, width, h });
                    if (auto del = delegate())
                        del->willDisplayCell(*this, *cell, path);
                }
            }
            if (it != m_visibleCells.end()) {
                // Set again for cells already shown, because heights may have changed since.
                it->second->setFrame({ 0, y, width, h });
                bool last = r + 1 == int(section.rowCount());
                EdgeInsets inset = m_separatorInset;
                // A grouped section's last separator runs the full width.
                if (last && m_style == TableViewStyle::Grouped)
                    inset.left = 0;
                it->second->setSeparator(
                    m_separatorStyle != TableViewCellSeparatorStyle::None, m_separatorColor, inset);
            }
        }
    }
    // Headers and footers stay above the rows they belong to.
    for (auto& [s, view] : m_headerViews)
        bringSubviewToFront(view.get());
    for (auto& [s, view] : m_footerViews)
        bringSubviewToFront(view.get());
}

void TableView::placeSectionViews(int s, Rect visible)
{
    auto del = delegate();
    // Views are asked of the delegate only for sections without one. A view that leaves the screen
    // is dropped, and a null view means none is shown.
    auto overlaps
        = [&](Rect rect) { return rect.height() > 0 && rect.y() < visible.maxY() && rect.maxY() > visible.minY(); };
    auto place = [&](std::map<int, std::shared_ptr<View>>& views, Rect rect, bool header) {
        auto found = views.find(s);
        if (!overlaps(rect)) {
            if (found != views.end()) {
                found->second->removeFromSuperview();
                views.erase(found);
            }
            return;
        }
        if (found == views.end()) {
            auto view = del ? (header ? del->viewForHeaderInSection(*this, s) : del->viewForFooterInSection(*this, s))
                            : nullptr;
            if (!view)
                return;
            found = views.emplace(s, view).first;
            addSubview(view);
        }
        found->second->setFrame(rect);
    };
    Rect headerRect = rectForHeaderInSection(s);
    if (m_style == TableViewStyle::Plain && headerRect.height() > 0) {
        // A plain table's header stays at the top while its section scrolls under it,
        // until the end of the section pushes it away.
        double sectionEnd = rectForFooterInSection(s).maxY();
        // Header at 100 with height 28 and section end 600: visible top 300 puts it at max(100,
        // min(300, 572)) = 300, visible top 580 at 572, and visible top 50 at 100.
        double pinned = visible.minY() + contentInset().top;
        headerRect.origin.y = std::max(headerRect.y(), std::min(pinned, sectionEnd - headerRect.height()));
    }
    place(m_headerViews, headerRect, true);
    place(m_footerViews, rectForFooterInSection(s), false);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath indexPath)
{
    // Lays out first so the answer matches the current offset. Rows off screen have no cell.
    layoutIfNeeded();
    auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells()
{
    layoutIfNeeded();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [path, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    layoutIfNeeded();
    std::vector<IndexPath> paths;
    for (auto& [path, cell] : m_visibleCells)
        paths.push_back(path);
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell)
{
    // Searches the cells as they stand, without laying out.
    for (auto& [path, visible] : m_visibleCells)
        if (visible.get() == cell)
            return path;
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(int section)
{
    layoutIfNeeded();
    auto it = m_headerViews.find(section);
    return it == m_headerViews.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated)
{
    ensureData();
    if (!validIndexPath(indexPath)) {
        kit::log("table: cannot scroll to a row that does not exist");
        return;
    }
    double height = bounds().height();
    // The row lands where it should among rows that have their own heights: it and a
    // screen of rows above it are measured first.
    auto& section = m_sections[std::size_t(indexPath.section)];
    if (section.estimatedCount > 0) {
        auto first = std::size_t(indexPath.row);
        // Steps up until a screen's height of rows lies above. With a 600-point screen and
        // 44-point rows, about 14 rows are measured above.
        for (double above = 0; first > 0 && above < height; above += section.rowHeight(first))
            --first;
        double grewAbove = 0;
        // Anchored at the current offset, so growth above keeps what shows in place before the
        // scroll.
        measureRows(
            std::size_t(indexPath.section), first, std::size_t(indexPath.row) + 1, contentOffset().y, grewAbove);
        if (grewAbove != 0)
            setContentOffset({ contentOffset().x, contentOffset().y + grewAbove });
    }
    Rect row = rectForRowAtIndexPath(indexPath);
    Point offset = contentOffset();
    switch (position) {
    case TableViewScrollPosition::Top:
        offset.y = row.y();
        break;
    case TableViewScrollPosition::Middle:
        offset.y = row.midY() - height / 2;
        break;
    case TableViewScrollPosition::Bottom:
        offset.y = row.maxY() - height;
        break;
    case TableViewScrollPosition::None:
        // None scrolls just enough to bring the row fully into view, and not at all if it already
        // shows.
        if (row.maxY() > offset.y + height)
            offset.y = row.maxY() - height;
        if (row.y() < offset.y)
            offset.y = row.y();
        break;
    }
    Point min = minimumContentOffset(), max = maximumContentOffset();
    // Clamped to the scroll range, so rows near either end stop at the edge.
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffset(offset, animated);
}

// ---- selection

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool, TableViewScrollPosition position)
{
    // Selection made here tells the delegate nothing. A visible cell changes look at once; others
    // get it when they come in.
    if (m_selected)
        if (auto it = m_visibleCells.find(*m_selected); it != m_visibleCells.end())
            it->second->setSelected(false);
    m_selected = indexPath;
    if (!indexPath)
        return;
    if (auto it = m_visibleCells.find(*indexPath); it != m_visibleCells.end())
        it->second->setSelected(true);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, false);
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool)
{
    if (auto it = m_visibleCells.find(indexPath); it != m_visibleCells.end())
        it->second->setSelected(false);
    if (m_selected == indexPath)
        m_selected.reset();
}

void TableView::cellWasTapped(TableViewCell& cell)
{
    auto keep = self<TableView>();
    auto path = indexPathForCell(&cell);
    // Taps on cells that are not shown by this table, or while selection is off, are ignored.
    if (!path || !m_allowsSelection)
        return;
    auto del = delegate();
    // Tapping the selected row again skips the deselect, and didSelect is sent again.
    if (m_selected && m_selected != path) {
        IndexPath old = *m_selected;
        deselectRowAtIndexPath(old, false);
        if (del)
            del->didDeselectRowAtIndexPath(*this, old);
    }
    m_selected = path;
    cell.setSelected(true);
    if (del)
        del->didSelectRowAtIndexPath(*this, *path);
}

// ---- swipe-to-delete

bool TableView::canDeleteRowAtIndexPath(IndexPath indexPath)
{
    ensureData();
    auto source = dataSource();
    // Deletion needs a data source that answers commits and a row it lets be edited, which is the
    // default when unanswered. The delegate's style must also be Delete, unless there is no
    // delegate.
    if (!source || !validIndexPath(indexPath) || !source->answersCommitEditingStyle())
        return false;
    if (!source->canEditRowAtIndexPath(*this, indexPath).value_or(true))
        return false;
    auto del = delegate();
    return !del || del->editingStyleForRowAtIndexPath(*this, indexPath) == TableViewCellEditingStyle::Delete;
}

bool TableView::showDeleteConfirmationForRowAtIndexPath(IndexPath indexPath)
{
    if (!canDeleteRowAtIndexPath(indexPath))
        return false;
    // Only a visible cell can show the button.
    auto cell = cellForRowAtIndexPath(indexPath);
    if (!cell)
        return false;
    // Only one row shows a delete button at a time.
    hideDeleteConfirmation();
    auto del = delegate();
    auto title = del ? del->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, indexPath) : std::nullopt;
    // The built-in title is used when the delegate gives none.
    cell->showDeleteConfirmation(title.value_or("删除"));
    m_deleteRow = indexPath;
    return true;
}

void TableView::hideDeleteConfirmation()
{
    if (!m_deleteRow)
        return;
    if (auto it = m_visibleCells.find(*m_deleteRow); it != m_visibleCells.end())
        it->second->hideDeleteConfirmation();
    m_deleteRow.reset();
}

void TableView::cellDeleteConfirmed(TableViewCell& cell)
{
    auto keep = self<TableView>();
    // The path is found before the button hides, while the cell is still mapped.
    auto path = indexPathForCell(&cell);
    hideDeleteConfirmation();
    auto source = dataSource();
    if (path && source)
        source->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, *path);
}

std::shared_ptr<View> TableView::hitTest(Point point, const Event* event)
{
    auto hit = ScrollView::hitTest(point, event);
    // While a delete button shows, a touch anywhere else only puts it away.
    if (hit && m_deleteRow) {
        auto it = m_visibleCells.find(*m_deleteRow);
        auto button = it != m_visibleCells.end() ? it->second->deleteConfirmationButton() : nullptr;
        // A touch anywhere but the button hides it and is absorbed by the table.
        if (!button || !hit->isDescendantOfView(button.get())) {
            hideDeleteConfirmation();
            return self();
        }
    }
    return hit;
}

// ---- updates

void TableView::beginUpdates()
{
    // Batches nest, and only the outermost endUpdates applies them.
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // An unmatched endUpdates is ignored.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        applyUpdates();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    // Outside a batch, the change applies at once.
    m_pendingInserts.insert(m_pendingInserts.end(), paths.begin(), paths.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    m_pendingDeletes.insert(m_pendingDeletes.end(), paths.begin(), paths.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation)
{
    m_pendingReloads.insert(m_pendingReloads.end(), paths.begin(), paths.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

void TableView::insertSections(const std::set<int>&, TableViewRowAnimation)
{
    // The sections are not recorded; any section change ends in a full reload in applyUpdates.
    m_pendingSectionChange = true;
    if (m_updateDepth == 0)
        applyUpdates();
}

void TableView::deleteSections(const std::set<int>&, TableViewRowAnimation)
{
    m_pendingSectionChange = true;
    if (m_updateDepth == 0)
        applyUpdates();
}

void TableView::reloadSections(const std::set<int>&, TableViewRowAnimation)
{
    m_pendingSectionChange = true;
    if (m_updateDepth == 0)
        applyUpdates();
}

void TableView::applyUpdates()
{
    auto keep = self<TableView>();
    auto deletes = std::move(m_pendingDeletes);
    auto inserts = std::move(m_pendingInserts);
    auto reloads = std::move(m_pendingReloads);
    bool sections = std::exchange(m_pendingSectionChange, false);
    m_pendingDeletes.clear();
    // A moved-from vector's contents are unspecified, so these are cleared for changes made during
    // the callbacks.
    m_pendingInserts.clear();
    m_pendingReloads.clear();
    hideDeleteConfirmation();
    // The old counts must come from loaded geometry, so a pending reload runs first.
    ensureData();

    std::vector<std::size_t> oldCounts;
    for (auto& section : m_sections)
        oldCounts.push_back(section.rowCount());
    loadGeometry();

    // The new counts must be the old ones less the deleted rows and plus the inserted;
    // otherwise the data source and the table disagree and everything is asked again.
    bool consistent = !sections && oldCounts.size() == m_sections.size();
    // Old 5 rows with 2 deletes and 1 insert in that section must give 4 new rows.
    for (std::size_t s = 0; consistent && s < m_sections.size(); ++s) {
        auto inSection = [&](const std::vector<IndexPath>& paths) {
            return std::size_t(std::ranges::count_if(paths, [&](const IndexPath& p) { return p.section == int(s); }));
        };
        consistent = oldCounts[s] - inSection(deletes) + inSection(inserts) == m_sections[s].rowCount();
    }
    if (!consistent) {
        if (!sections)
            kit::log("table: the rows after an update do not match the rows changed; reloading the table");
        // Rebuilds the geometry and cells right away instead of waiting for layout.
        reloadData();
        loadGeometry();
        updateVisibleViews();
        return;
    }

    // Cells of deleted and reloaded rows go back for reuse; the others move to their new rows.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [path, cell] : m_visibleCells) {
        bool gone
            = std::ranges::find(deletes, path) != deletes.end() || std::ranges::find(reloads, path) != reloads.end();
        if (gone) {
            enqueue(cell);
            continue;
        }
        int row = path.row;
        // Each deleted row above moves the cell up one. Each inserted row at or above it, sorted,
        // moves it down one: row 3 with row 1 deleted becomes 2, and inserts at 0 and 2 make it 3
        // then 4.
        for (auto& d : deletes)
            if (d.section == path.section && d.row < path.row)
                --row;
        std::vector<int> insertedRows;
        for (auto& i : inserts)
            if (i.section == path.section)
                insertedRows.push_back(i.row);
        std::ranges::sort(insertedRows);
        for (int i : insertedRows)
            if (i <= row)
                ++row;
        moved.emplace(IndexPath { path.section, row }, cell);
    }
    m_visibleCells = std::move(moved);
    // A deleted selected row leaves nothing selected.
    if (m_selected && std::ranges::find(deletes, *m_selected) != deletes.end())
        m_selected.reset();
    // The footers and headers are asked again, as their sections may have changed.
    for (auto& [s, view] : m_headerViews)
        view->removeFromSuperview();
    for (auto& [s, view] : m_footerViews)
        view->removeFromSuperview();
    m_headerViews.clear();
    m_footerViews.clear();
    Point max = maximumContentOffset();
    // Content that shrank below the offset pulls the offset back to the end.
    if (contentOffset().y > max.y)
        setContentOffset({ contentOffset().x, max.y });
    updateVisibleViews();
}

}
