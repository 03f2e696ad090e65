#include "kit/ui/TileScrollView.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<TileScrollView> TileScrollView::create(Rect frame)
{
    return View::make<TileScrollView>(frame);
}

TileScrollView::TileScrollView(Rect frame)
    : ScrollView(frame)
{
}

void TileScrollView::setTileLayout(double firstX, double step, Size tileSize)
{
    setTileLayout(Point { firstX, 0 }, step, tileSize);
}

void TileScrollView::setTileLayout(Point firstOrigin, double step, Size tileSize)
{
    m_firstX = firstOrigin.x;
    m_top = firstOrigin.y;
    m_step = step;
    m_tileSize = tileSize;
    reloadTiles(m_count);
}

void TileScrollView::setTileMaker(TileMaker maker)
{
    m_keeper.setTileMaker(std::move(maker));
    reloadTiles(m_count);
}

void TileScrollView::reloadTiles(std::size_t count)
{
    auto keep = self();
    m_keeper.takeBackAll();
    m_count = count;
    updateTiles();
}

Rect TileScrollView::rectForTileAtIndex(std::size_t index) const
{
    return { m_firstX + m_step * static_cast<double>(index), m_top, m_tileSize.width, m_tileSize.height };
}

std::shared_ptr<View> TileScrollView::tileAtIndex(std::size_t index) const
{
    return m_keeper.tileAtIndex(index);
}

std::optional<std::size_t> TileScrollView::indexOfTileAtPoint(Point point) const
{
    if (m_step <= 0 || point.x < m_firstX)
        return std::nullopt;
    auto index = static_cast<std::size_t>(std::floor((point.x - m_firstX) / m_step));
    if (index >= m_count || !rectForTileAtIndex(index).contains(point))
        return std::nullopt;
    return index;
}

std::vector<std::size_t> TileScrollView::indexesOfMadeTiles() const
{
    return m_keeper.indexesOfMadeTiles();
}

void TileScrollView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    updateTiles();
}

void TileScrollView::didChangeContentOffset()
{
    // Tiles come and go as the strip scrolls, not only at the next layout pass.
    updateTiles();
}

void TileScrollView::updateTiles()
{
    // The range of items on screen, widened by one tile on each side so that the next tile
    // is ready before it shows. Only this range is ever looked at: the cost of a scroll does
    // not grow with the number of items.
    std::size_t first = 0, end = 0;
    if (m_count > 0 && m_step > 0 && m_keeper.hasTileMaker()) {
        Rect visible = bounds();
        // The first tile on screen is the one after floor(left), the last one before ceil(right).
        double left = (visible.minX() - m_firstX - m_tileSize.width) / m_step;
        double right = (visible.maxX() - m_firstX) / m_step;
        auto clampIndex = [&](double value) {
            return static_cast<std::size_t>(std::clamp(value, 0.0, static_cast<double>(m_count)));
        };
        first = clampIndex(std::floor(left));
        end = clampIndex(std::ceil(right) + 1);
    }
    m_keeper.keepRange(*this, first, end, [this](std::size_t index) { return rectForTileAtIndex(index); });
}

}
