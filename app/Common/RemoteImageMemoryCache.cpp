#include "Common/RemoteImageMemoryCache.h"

#include "Common/RemoteImage.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/SharedFactory.h"

namespace zun {

std::shared_ptr<RemoteImageMemoryCache> RemoteImageMemoryCache::shared()
{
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
    center.removeObserver(this, kMemoryWarningNotification);
    center.addObserver<RemoteImageMemoryCache>(shared_from_this(), kMemoryWarningNotification,
        [](RemoteImageMemoryCache& cache, const kit::Notification&) { cache.removeAllObjects(); });
}

void RemoteImageMemoryCache::reset()
{
    removeAllObjects();
    observeMemoryWarnings();
}

std::shared_ptr<kit::Image> RemoteImageMemoryCache::cachedImageForRequest(const RemoteImageRequest& request) const
{
    switch (request.cachePolicy) {
    case URLRequestCachePolicy::ReloadIgnoringLocalCacheData:
    case URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData:
        return nullptr;
    default:
        break;
    }
    auto it = m_images.find(request.http.url);
    return it == m_images.end() ? nullptr : it->second;
}

void RemoteImageMemoryCache::cacheImage(std::shared_ptr<kit::Image> image, const RemoteImageRequest& request)
{
    if (!image || request.http.url.empty())
        return;
    m_images[request.http.url] = std::move(image);
}

}
