/*
 * Keeps scaled copies in a list ordered most recently used first, with a map from (picture
 * address, pixel width, pixel height) to its list node, so a hit moves its node to the front at
 * once and trimming pops from the back. copyOf looks up the key, makes and stores a copy on a
 * miss, and trims before adding. Every path that adds or drops an entry adjusts m_totalBytes by
 * that entry's bytes.
 */
#include "kit/ui/ScaledImageCache.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Image.h"
#include "kit/ui/MemoryWatch.h"

namespace kit {

ScaledImageCache& ScaledImageCache::shared()
{
    // Never destroyed: views may draw while the process ends.
    static auto* cache = new ScaledImageCache();
    return *cache;
}

void ScaledImageCache::observeMemoryWarnings()
{
    // Observed anew with every copy kept: tests reset the notification centre between them,
    // and copies are made seldom.
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, kApplicationDidReceiveMemoryWarningNotification);
    center.addObserver(
        this, kApplicationDidReceiveMemoryWarningNotification, [this](const Notification&) { removeAllCopies(); });
}

std::shared_ptr<Image> ScaledImageCache::copyOf(
    const std::shared_ptr<Image>& image, int pixelWidth, int pixelHeight, double scale)
{
    // A scale of zero or less also returns the picture itself, so no copy is made or kept.
    if (!image || image->isStretchable() || pixelWidth <= 0 || pixelHeight <= 0 || scale <= 0)
        return image;
    Key key { image.get(), pixelWidth, pixelHeight };
    if (auto found = m_entries.find(key); found != m_entries.end()) {
        // Another picture may have come to the address of one that is gone.
        if (found->second->source.lock() == image) {
            m_order.splice(m_order.begin(), m_order, found->second);
            return found->second->copy;
        }
        // The stale entry is dropped before the new copy is stored, so no list node is left behind
        // without a map entry.
        m_totalBytes -= found->second->bytes;
        m_order.erase(found->second);
        m_entries.erase(found);
    }
    auto copy = image->scaledToPixelSize(pixelWidth, pixelHeight, scale);
    // A copy of any other size than asked is not kept; the caller draws the picture itself.
    if (!copy || copy->pixelWidth() != pixelWidth || copy->pixelHeight() != pixelHeight)
        return image;
    ++m_copiesMade;
    // Bytes include each row's padding: 400 rows at 1,600 bytes per row is 640,000 bytes.
    auto bytes = static_cast<std::size_t>(copy->bytesPerRow()) * static_cast<std::size_t>(copy->pixelHeight());
    // A copy larger than the whole bound of 32 MiB is handed back but never kept, and nothing kept
    // is evicted for it.
    if (bytes > kByteLimit)
        return copy;
    // Trimming to the bound less the new copy leaves room for it, so the total stays within
    // kByteLimit once it is added.
    trimTo(kByteLimit - bytes);
    m_order.push_front(Entry { key, image, copy, bytes });
    m_entries[key] = m_order.begin();
    m_totalBytes += bytes;
    observeMemoryWarnings();
    return copy;
}

void ScaledImageCache::removeAllCopies()
{
    m_entries.clear();
    m_order.clear();
    m_totalBytes = 0;
}

void ScaledImageCache::trimTo(std::size_t bytes)
{
    // Copies of pictures that are gone are dropped wherever they sit in the order, even when the
    // total is under the bound.
    for (auto it = m_order.begin(); it != m_order.end();) {
        if (it->source.expired()) {
            m_totalBytes -= it->bytes;
            m_entries.erase(it->key);
            it = m_order.erase(it);
        } else {
            ++it;
        }
    }
    // With a bound of 0 every copy whose picture lives goes too.
    while (m_totalBytes > bytes && !m_order.empty()) {
        m_totalBytes -= m_order.back().bytes;
        m_entries.erase(m_order.back().key);
        m_order.pop_back();
    }
}

}
