#pragma once
// A table, in place of the phone's table view: sections of rows of their own heights,
// section headers and footers, a table header and footer, and cells asked from the data
// source only for the rows on screen and reused by identifier. Selection, updates of
// rows and sections without animation, scrolling to a row, and swipe-to-delete.
//
// The data source and the delegate are held weakly. Optional answers are modelled
// explicitly: a height of none means the delegate does not answer for that row.
//
// A delegate whose heights take work to find (text to measure) answers a cheap estimate
// for each row as well. The table then asks for the exact height only of the rows it
// shows, as they come into view, and of the others a few at a time between events, until
// every row has its own height; what shows never moves while the rows above it are
// measured. So the first layout of a long list costs no more than a screen of rows, and
// the content size is exact once the rows have been measured.

#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView)
    {
        (void)tableView;
        return 1;
    }
    virtual int numberOfRowsInSection(TableView& tableView, int section)
    {
        (void)tableView;
        (void)section;
        return 0;
    }
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return nullptr;
    }
    // None: every row is editable when the data source answers commitEditingStyle.
    virtual std::optional<bool> canEditRowAtIndexPath(TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return std::nullopt;
    }
    // Whether commitEditingStyle is answered, which switches swipe-to-delete on.
    [[nodiscard]] virtual bool answersCommitEditingStyle() const { return false; }
    virtual void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style, IndexPath indexPath)
    {
        (void)tableView;
        (void)style;
        (void)indexPath;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return std::nullopt;
    }
    // A guess at the row's height that costs no measuring, or none to have the exact
    // height asked at once. It stands for the row until the row is measured.
    virtual std::optional<double> estimatedHeightForRowAtIndexPath(TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return std::nullopt;
    }
    // A height below one point (the app returns 0.01) means no header; 0 in the grouped
    // style means the style's own height, as on the phone.
    virtual std::optional<double> heightForHeaderInSection(TableView& tableView, int section)
    {
        (void)tableView;
        (void)section;
        return std::nullopt;
    }
    virtual std::optional<double> heightForFooterInSection(TableView& tableView, int section)
    {
        (void)tableView;
        (void)section;
        return std::nullopt;
    }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int section)
    {
        (void)tableView;
        (void)section;
        return nullptr;
    }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, int section)
    {
        (void)tableView;
        (void)section;
        return nullptr;
    }
    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, IndexPath indexPath)
    {
        (void)tableView;
        (void)cell;
        (void)indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
    }
    virtual void didDeselectRowAtIndexPath(TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
    }
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        TableView& tableView, IndexPath indexPath)
    {
        (void)tableView;
        (void)indexPath;
        return std::nullopt;
    }
};

class TableView : public ScrollView {
public:
    [[nodiscard]] static std::shared_ptr<TableView> create(Rect frame, TableViewStyle style = TableViewStyle::Plain);

    [[nodiscard]] TableViewStyle style() const { return m_style; }
    [[nodiscard]] std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    [[nodiscard]] std::shared_ptr<TableViewDelegate> delegate() const { return m_tableDelegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    [[nodiscard]] double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    [[nodiscard]] double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    [[nodiscard]] double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    [[nodiscard]] const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    [[nodiscard]] const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);
    [[nodiscard]] const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    [[nodiscard]] TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    [[nodiscard]] const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(Color color);
    [[nodiscard]] EdgeInsets separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(EdgeInsets inset);
    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }

    // Asks the data source and the delegate again; cells on screen go back for reuse.
    void reloadData();
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertSections(const std::set<int>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::set<int>& sections, TableViewRowAnimation animation);
    void reloadSections(const std::set<int>& sections, TableViewRowAnimation animation);

    // A free cell of that identifier, prepared for reuse, or none.
    [[nodiscard]] std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    [[nodiscard]] int numberOfSections();
    [[nodiscard]] int numberOfRowsInSection(int section);
    // The cell on screen at the index path, none when that row is not visible.
    [[nodiscard]] std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath);
    [[nodiscard]] std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    [[nodiscard]] std::vector<IndexPath> indexPathsForVisibleRows();
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
    // The row at a point in the table's content coordinates.
    [[nodiscard]] std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    // Where the row is now: a row not measured yet stands at its estimated height.
    [[nodiscard]] Rect rectForRowAtIndexPath(IndexPath indexPath);
    // How many rows still stand at their estimated height.
    [[nodiscard]] std::size_t estimatedRowCount();
    [[nodiscard]] Rect rectForHeaderInSection(int section);
    [[nodiscard]] Rect rectForFooterInSection(int section);
    [[nodiscard]] std::shared_ptr<View> headerViewForSection(int section);

    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    [[nodiscard]] std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Selects without telling the delegate, as on the phone.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);

    // Swipe-to-delete: whether the row can be deleted, showing and hiding the confirmation
    // button, and what a tap on it does (commitEditingStyle with Delete).
    [[nodiscard]] bool canDeleteRowAtIndexPath(IndexPath indexPath);
    bool showDeleteConfirmationForRowAtIndexPath(IndexPath indexPath);
    void hideDeleteConfirmation();
    [[nodiscard]] std::optional<IndexPath> indexPathForDeleteConfirmation() const { return m_deleteRow; }

    void layoutSubviews() override;
    [[nodiscard]] std::shared_ptr<View> hitTest(Point point, const Event* event) override;

    // Used by the cells as they are touched.
    void cellWasTapped(TableViewCell& cell);
    void cellDeleteConfirmed(TableViewCell& cell);

    static constexpr double kDefaultRowHeight = 44;
    // How long the rows left estimated are measured at a time between events.
    static constexpr int kMeasuringSliceMilliseconds = 4;
    static constexpr double kGroupedSectionSpacing = 10;

protected:
    friend class View;
    TableView(Rect frame, TableViewStyle style);
    void didCreate() override;
    void didChangeContentOffset() override;

private:
    struct Section {
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowHeights;
        // The bottom of each row below the header: finding a row by its position is a
        // binary search, and the cost of a scroll does not grow with the number of rows.
        std::vector<double> rowEnds;
        // Whether each row still stands at its estimated height, and how many do.
        std::vector<bool> estimated;
        std::size_t estimatedCount = 0;
        double top = 0; // where the header starts
        [[nodiscard]] std::size_t rowCount() const { return rowEnds.size(); }
        [[nodiscard]] double rowHeight(std::size_t row) const { return rowHeights[row]; }
        [[nodiscard]] double rowsHeight() const { return rowEnds.empty() ? 0 : rowEnds.back(); }
        [[nodiscard]] double rowsTop() const { return top + headerHeight; }
        [[nodiscard]] double bottom() const { return top + headerHeight + rowsHeight() + footerHeight; }
    };
    // The row where a swipe-to-delete stroke came down.
    [[nodiscard]] std::optional<IndexPath> rowUnderSwipe(const GestureRecognizer& recognizer);
    void ensureData();
    void loadGeometry();
    void computeOffsets();
    // Asks for the exact heights of the estimated rows of the section from `from` up to
    // `to`, stopping early once `enough` holds after a row, and moves the rows below.
    // Rows that started above anchorY add how much they grew to grewAbove. Returns the
    // row after the last one looked at.
    std::size_t measureRows(std::size_t section, std::size_t from, std::size_t to, double anchorY, double& grewAbove,
        const std::function<bool()>& enough = {});
    // Measures the estimated rows that the bounds show, keeping what shows in place.
    void measureRowsOnScreen();
    // Measures estimated rows from the top for a short while, and posts itself again
    // while any are left.
    void measureRowsBetweenEvents();
    void postMeasuring();
    [[nodiscard]] double normalisedSectionHeight(std::optional<double> answer, double fallback) const;
    void updateVisibleViews();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void applyUpdates();
    [[nodiscard]] bool validIndexPath(IndexPath indexPath) const;
    [[nodiscard]] double rowTop(IndexPath indexPath) const;
    // The first section that ends below the position, or the number of sections.
    [[nodiscard]] std::size_t sectionEndingBelow(double y) const;
    // The first row of the section that ends below the position, or its number of rows.
    [[nodiscard]] std::size_t rowEndingBelow(const Section& section, double y) const;
    void placeSectionViews(int section, Rect visible);

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight = kDefaultRowHeight;
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    std::shared_ptr<View> m_backgroundView;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color m_separatorColor = Color::rgb255(200, 199, 204);
    EdgeInsets m_separatorInset { 0, 15, 0, 0 };
    bool m_allowsSelection = true;

    bool m_needsReload = true;
    bool m_loading = false;
    std::vector<Section> m_sections;
    std::size_t m_estimatedRows = 0;
    // Every row before it has been measured: where the measuring between events goes on.
    IndexPath m_measuringFrom;
    bool m_measuringPosted = false;
    bool m_measuringOnScreen = false;
    // Counts the measurings that changed a height.
    std::uint64_t m_heightChanges = 0;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusePool;
    std::map<int, std::shared_ptr<View>> m_headerViews;
    std::map<int, std::shared_ptr<View>> m_footerViews;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_deleteRow;

    // Changes collected between beginUpdates and endUpdates.
    int m_updateDepth = 0;
    std::vector<IndexPath> m_pendingDeletes;
    std::vector<IndexPath> m_pendingInserts;
    std::vector<IndexPath> m_pendingReloads;
    bool m_pendingSectionChange = false;
};

}
