/*
 * Keeps one view per shown index and a free list of views taken back; keepRange takes back the
 * tiles outside a half-open range, fills the indexes inside it through the tile maker, handing it
 * a freed view to reuse, and trims the free list. takeBackAll moves every tile to the free list,
 * so the next keepRange remakes them all.
 */
#include "kit/ui/TileKeeper.h"

#include "kit/ui/View.h"

namespace kit {

void TileKeeper::takeBackAll()
{
    for (auto& [index, tile] : m_tiles) {
        tile->removeFromSuperview();
        m_free.push_back(tile);
    }
    m_tiles.clear();
}

void TileKeeper::keepRange(
    View& parent, std::size_t first, std::size_t end, const std::function<Rect(std::size_t)>& rectFor)
{
    // A tile maker that scrolls the view must not make tiles inside this pass.
    if (m_updating)
        return;
    m_updating = true;
    // Holds the parent for the whole pass while tiles are removed and added.
    auto keep = parent.self();
    // Without a maker the range is emptied, so every tile is taken back and none made.
    if (!m_maker)
        first = end = 0;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (it->first >= first && it->first < end) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        m_free.push_back(it->second);
        it = m_tiles.erase(it);
    }
    for (std::size_t index = first; index < end; ++index) {
        if (m_tiles.contains(index))
            continue;
        std::shared_ptr<View> reused;
        if (!m_free.empty()) {
            reused = std::move(m_free.back());
            m_free.pop_back();
        }
        auto tile = m_maker(index, std::move(reused));
        // A null tile leaves the index unmade, to be asked for again next pass.
        if (!tile)
            continue;
        tile->setFrame(rectFor(index));
        m_tiles.emplace(index, tile);
        parent.addSubview(tile);
    }
    // Only as many free tiles are kept as could be needed at once.
    if (m_free.size() > m_tiles.size() + 2)
        m_free.resize(m_tiles.size() + 2);
    m_updating = false;
}

std::shared_ptr<View> TileKeeper::tileAtIndex(std::size_t index) const
{
    auto it = m_tiles.find(index);
    return it == m_tiles.end() ? nullptr : it->second;
}

std::vector<std::size_t> TileKeeper::indexesOfMadeTiles() const
{
    std::vector<std::size_t> indexes;
    indexes.reserve(m_tiles.size());
    for (const auto& [index, tile] : m_tiles)
        indexes.push_back(index);
    return indexes;
}

}
