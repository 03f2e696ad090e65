#pragma once
// A view of many items laid out down the page, in place of the phone's collection view
// inside a table row or a scroll view: rows of equal tiles in a few columns (a photo wall,
// a grid of games), or one column of tiles of their own heights (the lines under a post).
// It is as tall as all its items, but it makes views only for the tiles that show through
// every scroll view around it and the ones next to them, and takes back the tiles that
// scroll away to fill the ones that come in. Ten thousand items thus cost a few views, and
// scrolling reaches every one.
//
// The tile maker is called as the strip's is (TileKeeper). Other subviews added by hand stay
// as they are.

#include "kit/ui/TileKeeper.h"
#include "kit/ui/View.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class TileGridView : public View {
public:
    using TileMaker = TileKeeper::TileMaker;

    [[nodiscard]] static std::shared_ptr<TileGridView> create(Rect frame = {});

    // Rows of `columns` tiles of one size: item i is at origin + (i % columns * step.width,
    // i / columns * step.height).
    void setGridLayout(Point origin, Size step, Size tileSize, std::size_t columns);
    // One column of tiles `width` wide, the first at origin, each next one `gap` below the
    // last, as many as there are heights; sets the number of items to that.
    void setColumnLayout(Point origin, double width, double gap, std::vector<double> heights);
    void setTileMaker(TileMaker maker);
    // Sets how many items there are (a column layout keeps its own count) and makes every
    // tile on screen again for its item.
    void reloadTiles(std::size_t count);

    [[nodiscard]] std::size_t numberOfTiles() const { return m_count; }
    // The bottom of the last tile, the height the view needs to show them all.
    [[nodiscard]] double contentHeight() const;
    [[nodiscard]] Rect rectForTileAtIndex(std::size_t index) const;
    [[nodiscard]] std::shared_ptr<View> tileAtIndex(std::size_t index) const;
    [[nodiscard]] std::optional<std::size_t> indexOfTileAtPoint(Point point) const;
    [[nodiscard]] std::vector<std::size_t> indexesOfMadeTiles() const;

    // The part of the view that shows through every scroll view and clipping view around it.
    [[nodiscard]] Rect visibleRect() const;
    // Brings the tiles up to date with what shows; the scroll views around the view call it
    // as they scroll.
    void updateTiles();

    void layoutSubviews() override;

protected:
    friend class View;
    explicit TileGridView(Rect frame);
    void didMoveToSuperview() override;
    void didMoveToWindow() override;

private:
    // The items whose tiles may overlap the rectangle, first to end.
    [[nodiscard]] std::pair<std::size_t, std::size_t> rangeOverlapping(Rect rect) const;
    void reloadKeepingCount();

    Point m_origin;
    Size m_step;
    Size m_tileSize;
    std::size_t m_columns = 0;
    // Set for a column layout: the top of every tile, and one past the last's bottom.
    std::vector<double> m_tops;
    double m_width = 0;
    double m_gap = 0;
    std::size_t m_count = 0;
    TileKeeper m_keeper;
};

}
