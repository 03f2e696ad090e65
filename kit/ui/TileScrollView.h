#pragma once
// A horizontal scroll view of equal tiles at a fixed step, in place of the phone's
// collection view for a strip or a carousel: it holds any number of items but makes views
// only for the tiles on screen and the one next to each side, and takes back the tiles that
// scroll away to fill the ones that come in. A list of ten thousand items thus costs a few
// views, and scrolling reaches every one of them.
//
// The tile maker is called with the item's index and a tile that left the screen (none when
// none is free) and returns the view to show there, with everything it shows set for that
// item. Other subviews added by hand stay as they are.

#include "kit/ui/ScrollView.h"
#include "kit/ui/TileKeeper.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class TileScrollView : public ScrollView {
public:
    using TileMaker = TileKeeper::TileMaker;

    [[nodiscard]] static std::shared_ptr<TileScrollView> create(Rect frame = {});

    // The first tile's left edge, the distance from one tile's left edge to the next, and
    // every tile's size (its top is 0).
    void setTileLayout(double firstX, double step, Size tileSize);
    // The same for tiles lower than the strip: every tile's top is that of the first.
    void setTileLayout(Point firstOrigin, double step, Size tileSize);
    void setTileMaker(TileMaker maker);
    // Sets how many items there are and makes every tile on screen again for its item.
    void reloadTiles(std::size_t count);

    [[nodiscard]] std::size_t numberOfTiles() const { return m_count; }
    // The frame of the item's tile in content coordinates, whether or not it is made.
    [[nodiscard]] Rect rectForTileAtIndex(std::size_t index) const;
    // The item's tile when it is made (on screen or next to it), none otherwise.
    [[nodiscard]] std::shared_ptr<View> tileAtIndex(std::size_t index) const;
    // The item whose tile holds the point in content coordinates.
    [[nodiscard]] std::optional<std::size_t> indexOfTileAtPoint(Point point) const;
    // The indexes of the tiles made, in order.
    [[nodiscard]] std::vector<std::size_t> indexesOfMadeTiles() const;

    void layoutSubviews() override;

protected:
    friend class View;
    explicit TileScrollView(Rect frame);
    void didChangeContentOffset() override;

private:
    void updateTiles();

    double m_firstX = 0;
    double m_top = 0;
    double m_step = 0;
    Size m_tileSize;
    std::size_t m_count = 0;
    TileKeeper m_keeper;
};

}
