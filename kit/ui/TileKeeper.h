#pragma once
// The tiles of a view that shows many equal items but makes views only for a range of them
// (the ones on screen and next to it): it keeps the tile of every index in the range, takes
// back the tiles that leave it and hands them to the tile maker to fill the ones that come
// in. The strip and the grid views share it; it is not a view of its own.

#include "kit/graphics/Geometry.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kit {

class View;

class TileKeeper {
public:
    // Called with the item's index and a tile that left the range (none when none is
    // free); returns the view to show there, with everything it shows set for that item.
    using TileMaker = std::function<std::shared_ptr<View>(std::size_t index, std::shared_ptr<View> reused)>;

    // A tile maker that asks the owner for each tile while the owner lives and makes none
    // after: the view that holds the tiles must not keep its owner alive. `make` is called
    // as make(owner, index, reused), a member function of the owner or any callable.
    template<typename Owner, typename Make>
    [[nodiscard]] static TileMaker makerFor(const std::shared_ptr<Owner>& owner, Make make)
    {
        std::weak_ptr<Owner> weak = owner;
        return [weak, make](std::size_t index, std::shared_ptr<View> reused) -> std::shared_ptr<View> {
            auto strong = weak.lock();
            return strong ? std::invoke(make, *strong, index, std::move(reused)) : nullptr;
        };
    }

    void setTileMaker(TileMaker maker) { m_maker = std::move(maker); }
    [[nodiscard]] bool hasTileMaker() const { return static_cast<bool>(m_maker); }

    // Takes every tile out of its view and keeps it for reuse.
    void takeBackAll();
    // Keeps in `parent` exactly the tiles of the items first to end (end excluded), each at
    // its rectangle; a tile maker that makes the parent update again inside this is ignored.
    void keepRange(View& parent, std::size_t first, std::size_t end, const std::function<Rect(std::size_t)>& rectFor);

    [[nodiscard]] std::shared_ptr<View> tileAtIndex(std::size_t index) const;
    [[nodiscard]] std::vector<std::size_t> indexesOfMadeTiles() const;

private:
    TileMaker m_maker;
    bool m_updating = false;
    std::map<std::size_t, std::shared_ptr<View>> m_tiles;
    std::vector<std::shared_ptr<View>> m_free;
};

}
