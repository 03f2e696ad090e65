#pragma once
// The process-wide memory cache of remote pictures: decoded pictures by the address they
// came from, with no count or size limit, emptied whenever the app receives a memory
// warning. Main thread only.

#include <cstddef>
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
    static constexpr const char* kMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";

    // Created on first use; from then on it empties itself on every memory warning.
    [[nodiscard]] static std::shared_ptr<RemoteImageMemoryCache> shared();
    [[nodiscard]] static std::shared_ptr<RemoteImageMemoryCache> create();

    // The picture of the request's address; none when the request asks to reload.
    [[nodiscard]] std::shared_ptr<kit::Image> cachedImageForRequest(const RemoteImageRequest& request) const;
    // Keeps the picture under the request's address (nothing without a picture or address).
    void cacheImage(std::shared_ptr<kit::Image> image, const RemoteImageRequest& request);

    [[nodiscard]] std::size_t count() const { return m_images.size(); }
    void removeAllObjects() { m_images.clear(); }
    // Empties the cache and observes memory warnings anew (between tests in one process).
    void reset();

private:
    friend class kit::SharedFactory;
    RemoteImageMemoryCache() = default;
    void observeMemoryWarnings();

    std::unordered_map<std::string, std::shared_ptr<kit::Image>> m_images;
};

}
