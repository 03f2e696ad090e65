#pragma once
// The process-wide memory cache of remote pictures: decoded pictures by the address they
// came from, bounded by the bytes of their pixels (the least recently used go first when a
// new picture would pass the bound), and emptied whenever the app receives a memory
// warning. Main thread only.

#include "kit/ui/MemoryWatch.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace kit {
class Image;
class SharedFactory;
}

namespace zun {

struct RemoteImageRequest;

class RemoteImageMemoryCache : public std::enable_shared_from_this<RemoteImageMemoryCache> {
public:
    // The name under which the app announces a memory warning.
    static constexpr const char* kMemoryWarningNotification = kit::kApplicationDidReceiveMemoryWarningNotification;
    // The default bound: a few screens of thumbnails and heads at twice the point size.
    static constexpr std::size_t kDefaultTotalCostLimit = 48u << 20;

    // Created on first use; from then on it empties itself on every memory warning.
    [[nodiscard]] static std::shared_ptr<RemoteImageMemoryCache> shared();
    [[nodiscard]] static std::shared_ptr<RemoteImageMemoryCache> create();

    // The picture of the request's address; none when the request asks to reload. A hit
    // makes the picture the most recently used.
    [[nodiscard]] std::shared_ptr<kit::Image> cachedImageForRequest(const RemoteImageRequest& request);
    // Keeps the picture under the request's address (nothing without a picture or address),
    // dropping the least recently used pictures while the total passes the bound. A picture
    // larger than the whole bound is not kept.
    void cacheImage(std::shared_ptr<kit::Image> image, const RemoteImageRequest& request);

    [[nodiscard]] std::size_t count() const { return m_images.size(); }
    // The bytes of the pixels kept.
    [[nodiscard]] std::size_t totalCost() const { return m_totalCost; }
    [[nodiscard]] std::size_t totalCostLimit() const { return m_totalCostLimit; }
    void setTotalCostLimit(std::size_t bytes);
    void removeAllObjects();
    // Empties the cache and observes memory warnings anew (between tests in one process).
    void reset();

private:
    friend class kit::SharedFactory;
    RemoteImageMemoryCache() = default;
    void observeMemoryWarnings();
    void trimTo(std::size_t bytes);

    struct Entry {
        std::string url;
        std::shared_ptr<kit::Image> image;
        std::size_t cost = 0;
    };
    // Most recently used first.
    std::list<Entry> m_order;
    std::unordered_map<std::string, std::list<Entry>::iterator> m_images;
    std::size_t m_totalCost = 0;
    std::size_t m_totalCostLimit = kDefaultTotalCostLimit;
};

}
