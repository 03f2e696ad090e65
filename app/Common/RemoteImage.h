#pragma once
// Loading a picture from an address into an image view: first the process-wide memory
// cache, then the on-disk picture cache of the toolbox, then an HTTP GET that asks for
// "image/*". Every downloaded picture goes to disk, and into memory once decoded. A view
// waits for at most one load: a new load takes the old one's place without cancelling its
// transfer, so the old picture still reaches the disk, and an answer for an address the view
// no longer waits for never replaces the newer picture. A load does not keep its view alive.
// A picture from memory shows at once; one from disk or the network arrives later, and a
// picture read from disk goes into the memory cache. The disk and the decoding are the
// picture queue's (PictureQueue.h): a picture whose view no longer waits for it is decoded
// for memory only among the newest such, else only kept on disk.
// Main thread only; the transfer, the disk read and write and the decoding happen elsewhere.

#include "kit/foundation/Error.h"
#include "kit/net/HttpClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Image;
class ImageView;
}

namespace zun {

class RemoteImageMemoryCache;
class RemoteImageResponseSerializer;

// The phone's cache policies of an address request; the memory cache skips the two that
// ignore local data (1 and 4).
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
    ReloadRevalidatingCacheData = 5,
};

// A picture request: the GET and its cache policy.
struct RemoteImageRequest {
    kit::HttpRequest http;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;

    // A GET of the address with the default policy and time-out, accepting "image/*".
    [[nodiscard]] static RemoteImageRequest forURL(const std::string& url);
};

class RemoteImage {
public:
    // The request, the HTTP answer (none when a cache answered) and the picture.
    using Success = std::function<void(
        const RemoteImageRequest&, const std::optional<kit::HttpResponse>&, const std::shared_ptr<kit::Image>&)>;
    // The request, the HTTP answer (none when none came) and the error.
    using Failure
        = std::function<void(const RemoteImageRequest&, const std::optional<kit::HttpResponse>&, const kit::Error&)>;

    static void setImageWithURL(const std::shared_ptr<kit::ImageView>& view, const std::string& url);
    // Shows the placeholder (when given) until the picture arrives; keeps it on failure.
    static void setImageWithURL(const std::shared_ptr<kit::ImageView>& view, const std::string& url,
        std::shared_ptr<kit::Image> placeholderImage);
    // The load. With a success callback, the callback and not the load puts the picture
    // into the view.
    static void setImageWithURLRequest(const std::shared_ptr<kit::ImageView>& view, const RemoteImageRequest& request,
        std::shared_ptr<kit::Image> placeholderImage, Success success = {}, Failure failure = {});
    // For a view used again for another item (a tile or a page that scrolled away): it
    // shows the placeholder, or nothing, until the picture at the address arrives, so the
    // item it showed before neither stays nor arrives later in its place. An empty address
    // only stops the earlier load.
    static void setImageOfReusedViewWithURL(const std::shared_ptr<kit::ImageView>& view, const std::string& url,
        std::shared_ptr<kit::Image> placeholderImage = nullptr);
    // Cancels the view's running load, if any, and forgets it.
    static void cancelImageRequestOperation(const kit::ImageView& view);
    // Whether a load is running for the view.
    [[nodiscard]] static bool isLoading(const kit::ImageView& view);

    // The memory cache of image views: the one set, else the shared one.
    [[nodiscard]] static std::shared_ptr<RemoteImageMemoryCache> sharedImageCache();
    static void setSharedImageCache(std::shared_ptr<RemoteImageMemoryCache> cache);
    // The answer decoder of image views.
    [[nodiscard]] static std::shared_ptr<const RemoteImageResponseSerializer> imageResponseSerializer();
};

}
