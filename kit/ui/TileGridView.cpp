#include "kit/ui/TileGridView.h"

#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<TileGridView> TileGridView::create(Rect frame)
{
    return View::make<TileGridView>(frame);
}

TileGridView::TileGridView(Rect frame)
    : View(frame)
{
}

void TileGridView::setGridLayout(Point origin, Size step, Size tileSize, std::size_t columns)
{
    m_tops.clear();
    m_origin = origin;
    m_step = step;
    m_tileSize = tileSize;
    m_columns = columns;
    reloadKeepingCount();
}

void TileGridView::setColumnLayout(Point origin, double width, double gap, std::vector<double> heights)
{
    m_origin = origin;
    m_width = width;
    m_gap = std::max(gap, 0.0);
    m_columns = 1;
    // The tops run one past the last tile, so that tile i spans m_tops[i] to
    // m_tops[i + 1] - gap and a search over them finds the tiles at any height.
    m_tops.assign(1, origin.y);
    m_tops.reserve(heights.size() + 1);
    for (double height : heights)
        m_tops.push_back(m_tops.back() + std::max(height, 0.0) + m_gap);
    m_count = heights.size();
    reloadKeepingCount();
}

void TileGridView::setTileMaker(TileMaker maker)
{
    m_keeper.setTileMaker(std::move(maker));
    reloadKeepingCount();
}

void TileGridView::reloadTiles(std::size_t count)
{
    if (m_tops.empty())
        m_count = count;
    reloadKeepingCount();
}

void TileGridView::reloadKeepingCount()
{
    auto keep = self();
    m_keeper.takeBackAll();
    updateTiles();
}

double TileGridView::contentHeight() const
{
    if (m_count == 0)
        return 0;
    return rectForTileAtIndex(m_count - 1).maxY();
}

Rect TileGridView::rectForTileAtIndex(std::size_t index) const
{
    if (!m_tops.empty()) {
        if (index + 1 >= m_tops.size())
            return {};
        return { m_origin.x, m_tops[index], m_width, m_tops[index + 1] - m_tops[index] - m_gap };
    }
    if (m_columns == 0)
        return {};
    return { m_origin.x + m_step.width * static_cast<double>(index % m_columns),
        m_origin.y + m_step.height * static_cast<double>(index / m_columns), m_tileSize.width, m_tileSize.height };
}

std::shared_ptr<View> TileGridView::tileAtIndex(std::size_t index) const
{
    return m_keeper.tileAtIndex(index);
}

std::optional<std::size_t> TileGridView::indexOfTileAtPoint(Point point) const
{
    auto [first, end] = rangeOverlapping({ point.x, point.y, 1, 1 });
    for (std::size_t index = first; index < end; ++index)
        if (rectForTileAtIndex(index).contains(point))
            return index;
    return std::nullopt;
}

std::vector<std::size_t> TileGridView::indexesOfMadeTiles() const
{
    return m_keeper.indexesOfMadeTiles();
}

std::pair<std::size_t, std::size_t> TileGridView::rangeOverlapping(Rect rect) const
{
    if (m_count == 0 || rect.isEmpty())
        return { 0, 0 };
    if (!m_tops.empty()) {
        // The first tile whose bottom (the next top less the gap) lies below the top of
        // the rectangle, to the first whose top lies at or below its bottom.
        auto first = std::upper_bound(m_tops.begin() + 1, m_tops.end(), rect.minY() + m_gap) - m_tops.begin() - 1;
        auto end = std::lower_bound(m_tops.begin(), m_tops.end() - 1, rect.maxY()) - m_tops.begin();
        return { static_cast<std::size_t>(first), std::max(static_cast<std::size_t>(end), std::size_t(first)) };
    }
    if (m_columns == 0 || m_step.height <= 0)
        return { 0, std::min(m_count, m_columns) };
    const std::size_t rows = (m_count + m_columns - 1) / m_columns;
    auto clampRow
        = [&](double value) { return static_cast<std::size_t>(std::clamp(value, 0.0, static_cast<double>(rows))); };
    // Row r spans origin.y + r * step to that plus the tile's height; the rows that
    // overlap lie strictly between these two bounds.
    std::size_t firstRow = clampRow(std::floor((rect.minY() - m_origin.y - m_tileSize.height) / m_step.height) + 1);
    std::size_t endRow = clampRow(std::ceil((rect.maxY() - m_origin.y) / m_step.height));
    return { firstRow * m_columns, std::min(m_count, endRow * m_columns) };
}

Rect TileGridView::visibleRect() const
{
    Rect visible = bounds();
    bool placed = window() != nullptr;
    const View* top = this;
    for (auto view = superview(); view; view = view->superview()) {
        top = view.get();
        bool scrolls = dynamic_cast<const ScrollView*>(view.get()) != nullptr;
        placed = placed || scrolls;
        if (scrolls || view->clipsToBounds())
            visible = visible.intersection(convertRectFrom(view->bounds(), view.get()));
    }
    if (placed)
        return visible.intersection(convertRectFrom(top->bounds(), top));
    // Outside any scroll view and window, a screenful from the top of the outermost view
    // is what would show if it were put on screen as it is.
    Rect screen = Screen::mainScreen().bounds();
    screen.origin = top->bounds().origin;
    return visible.intersection(convertRectFrom(screen, top));
}

void TileGridView::updateTiles()
{
    auto keep = self<TileGridView>();
    bool placed = window() != nullptr;
    for (auto view = superview(); view; view = view->superview()) {
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view)) {
            scroll->addTileGridView(keep);
            placed = true;
        }
    }
    // Not yet in a scroll view or a window: look again at the next layout pass, when the
    // view may have been put where it shows.
    if (!placed)
        setNeedsLayout();
    // The range on screen, widened by a row of tiles above and below so that the next row
    // is ready before it shows. Only this range is ever looked at: the cost of a scroll
    // does not grow with the number of items.
    auto [first, end] = rangeOverlapping(visibleRect());
    if (first < end) {
        std::size_t row = std::max<std::size_t>(m_columns, 1);
        first = first >= row ? first - row : 0;
        end = std::min(m_count, end + row);
    }
    m_keeper.keepRange(*this, first, end, [this](std::size_t index) { return rectForTileAtIndex(index); });
}

void TileGridView::layoutSubviews()
{
    View::layoutSubviews();
    updateTiles();
}

void TileGridView::didMoveToSuperview()
{
    View::didMoveToSuperview();
    updateTiles();
}

void TileGridView::didMoveToWindow()
{
    View::didMoveToWindow();
    updateTiles();
}

}
