/*
 * Keeps decoded images keyed by request URL in least-recently-used order and bounds them by pixel
 * bytes. m_order holds the entries, newest first, and m_images maps each URL to its list position,
 * so a lookup and a move to the front need no search. Each image costs bytesPerRow times
 * pixelHeight. trimTo drops entries from the back of the list until the total fits. shared()
 * builds one instance and has memory warnings call removeAllObjects.
 */
#include "Common/RemoteImageMemoryCache.h"

#include "Common/RemoteImage.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/SharedFactory.h"
#include "kit/graphics/Image.h"

namespace zun {

std::shared_ptr<RemoteImageMemoryCache> RemoteImageMemoryCache::shared()
{
    // The lambda runs once; the observer is added only after create, because shared_from_this
    // needs an object already owned by a shared_ptr.
    static const std::shared_ptr<RemoteImageMemoryCache> cache = [] {
        auto made = create();
        made->observeMemoryWarnings();
        return made;
    }();
    return cache;
}

std::shared_ptr<RemoteImageMemoryCache> RemoteImageMemoryCache::create()
{
    return kit::SharedFactory::make<RemoteImageMemoryCache>();
}

void RemoteImageMemoryCache::observeMemoryWarnings()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    // Removing first means a second call, from reset, does not add a second observer.
    center.removeObserver(this, kMemoryWarningNotification);
    center.addObserver<RemoteImageMemoryCache>(shared_from_this(), kMemoryWarningNotification,
        [](RemoteImageMemoryCache& cache, const kit::Notification&) { cache.removeAllObjects(); });
}

void RemoteImageMemoryCache::reset()
{
    removeAllObjects();
    m_totalCostLimit = kDefaultTotalCostLimit;
    observeMemoryWarnings();
}

std::shared_ptr<kit::Image> RemoteImageMemoryCache::cachedImageForRequest(const RemoteImageRequest& request)
{
    switch (request.cachePolicy) {
    case URLRequestCachePolicy::ReloadIgnoringLocalCacheData:
    case URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData:
        return nullptr;
    default:
        break;
    }
    auto it = m_images.find(request.http.url);
    if (it == m_images.end())
        return nullptr;
    // splice moves the hit to the front without invalidating the iterators stored in m_images.
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->image;
}

void RemoteImageMemoryCache::cacheImage(std::shared_ptr<kit::Image> image, const RemoteImageRequest& request)
{
    if (!image || request.http.url.empty())
        return;
    // Example: 400 bytes per row times 300 rows costs 120000.
    auto cost = static_cast<std::size_t>(image->bytesPerRow()) * static_cast<std::size_t>(image->pixelHeight());
    // Drops any entry for the same URL first, so its cost is not counted twice.
    if (auto it = m_images.find(request.http.url); it != m_images.end()) {
        m_totalCost -= it->second->cost;
        m_order.erase(it->second);
        m_images.erase(it);
    }
    if (cost > m_totalCostLimit)
        return;
    // cost is at most the limit here, so the subtraction cannot wrap. With limit 100, total 90 and
    // cost 30, entries go until the total is at most 70.
    trimTo(m_totalCostLimit - cost);
    m_order.push_front(Entry { request.http.url, std::move(image), cost });
    m_images[request.http.url] = m_order.begin();
    m_totalCost += cost;
}

void RemoteImageMemoryCache::setTotalCostLimit(std::size_t bytes)
{
    m_totalCostLimit = bytes;
    trimTo(bytes);
}

void RemoteImageMemoryCache::removeAllObjects()
{
    m_images.clear();
    m_order.clear();
    m_totalCost = 0;
}

void RemoteImageMemoryCache::trimTo(std::size_t bytes)
{
    while (m_totalCost > bytes && !m_order.empty()) {
        m_totalCost -= m_order.back().cost;
        // The map entry is erased while the back entry still exists, because its url is the key.
        m_images.erase(m_order.back().url);
        m_order.pop_back();
    }
}

}
