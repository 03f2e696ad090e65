#include "Common/RemoteImage.h"

#include "Common/CustomTools.h"
#include "Common/RemoteImageMemoryCache.h"
#include "Common/RemoteImageResponseSerializer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/window/Screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace zun {

namespace {

// The running load of one view. The token tells this load from a later one for the same
// address; the request id lets the load be cancelled.
struct RunningLoad {
    std::uint64_t token = 0;
    kit::RequestId requestId = 0;
    std::string url;
};

// Loads by view, keyed so that a destroyed view's entry can never be taken for a new view
// that happens to live at the same address.
using LoadTable = std::map<std::weak_ptr<kit::ImageView>, RunningLoad, std::owner_less<>>;

LoadTable& loads()
{
    static LoadTable table;
    return table;
}

std::uint64_t nextToken()
{
    static std::uint64_t token = 0;
    return ++token;
}

std::shared_ptr<RemoteImageMemoryCache>& cacheOverride()
{
    static std::shared_ptr<RemoteImageMemoryCache> cache;
    return cache;
}

// The running load of the view, none when it has none.
RunningLoad* runningLoadOf(const std::weak_ptr<kit::ImageView>& view)
{
    auto& table = loads();
    auto it = table.find(view);
    return it == table.end() ? nullptr : &it->second;
}

void forgetIfCurrent(const std::weak_ptr<kit::ImageView>& view, std::uint64_t token)
{
    auto& table = loads();
    auto it = table.find(view);
    if (it != table.end() && it->second.token == token)
        table.erase(it);
}

// Drops the entries of views that are gone, so the table does not grow with them. The sweep
// runs only once the table has doubled since the last one left it, so that each load pays
// a constant share of the sweeps however many views are loading: a sweep at every load
// made filling a list of thousands of pictures quadratic.
void pruneLoads()
{
    constexpr std::size_t kFirstSweep = 64;
    static std::size_t sweepAt = kFirstSweep;
    auto& table = loads();
    if (table.size() < sweepAt)
        return;
    std::erase_if(table, [](const auto& entry) { return entry.first.expired(); });
    sweepAt = std::max(kFirstSweep, table.size() * 2);
}

// Whether the view shows in the key window: there, not hidden or transparent itself or
// through a superview, and at least partly inside the window's bounds.
bool isOnScreen(const kit::ImageView& view)
{
    auto window = view.window();
    if (!window || window != kit::Window::keyWindow())
        return false;
    if (view.isHidden() || view.alpha() <= 0)
        return false;
    for (auto v = view.superview(); v; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0)
            return false;
    }
    kit::Rect shown = view.convertRectTo(view.bounds(), window.get());
    return shown.width() > 0 && shown.height() > 0 && shown.intersects(window->bounds());
}

// A picture on screen that is still loading keeps the start screen from counting as
// settled, so that its picture is not taken with empty thumbnails.
bool pictureOnScreenLoading()
{
    for (const auto& [weak, load] : loads()) {
        auto view = weak.lock();
        if (view && isOnScreen(*view))
            return true;
    }
    return false;
}

void watchPicturesOnScreen()
{
    static const bool added = [] {
        kit::Screenshot::addPendingCheck(pictureOnScreenLoading);
        return true;
    }();
    (void)added;
}

struct LoadContext {
    std::weak_ptr<kit::ImageView> view;
    RemoteImageRequest request;
    std::uint64_t token = 0;
    RemoteImage::Success success;
    RemoteImage::Failure failure;
    // The view's pixels when the load began; 0 x 0 when it had no size yet.
    kit::DecodeSize shown;
};

// The pixels a view shows a picture at: its size in points at the screen's scale; 0 x 0
// (only the cache's bound counts) for a view not laid out yet.
kit::DecodeSize shownSizeOf(const kit::ImageView& view)
{
    kit::Size size = view.bounds().size;
    double scale = kit::Screen::mainScreen().scale();
    if (!(size.width > 0 && size.height > 0))
        return {};
    auto pixels
        = [&](double points) { return static_cast<int>(std::clamp(std::ceil(points * scale - 1e-9), 1.0, 16384.0)); };
    return kit::DecodeSize { pixels(size.width), pixels(size.height) };
}

// Whether a picture kept in memory serves a view of the size: a whole picture does, and so
// does a reduced one that still covers the view.
bool serves(const kit::Image& picture, const kit::DecodeSize& shown)
{
    if (!picture.isReduced())
        return true;
    return shown.coverWidth > 0 && shown.coverHeight > 0 && picture.pixelWidth() >= shown.coverWidth
        && picture.pixelHeight() >= shown.coverHeight;
}

// The copy of a picture that a view of the size shows: no larger than needed to cover it.
std::shared_ptr<kit::Image> shownCopy(const std::shared_ptr<kit::Image>& picture, const kit::DecodeSize& shown)
{
    if (!picture)
        return picture;
    auto [width, height] = shown.pixelSizeFor(picture->pixelWidth(), picture->pixelHeight());
    if (width >= picture->pixelWidth() && height >= picture->pixelHeight())
        return picture;
    auto copy = picture->scaledToPixelSize(width, height);
    return copy ? copy : picture;
}

// The picture for a view that had no size when its load began (a page or tile whose frame is
// set once it is made), now that it may have one; decoded for a known size, as it is.
std::shared_ptr<kit::Image> fittedToView(
    const std::shared_ptr<kit::Image>& picture, const LoadContext& load, const kit::ImageView& view)
{
    if (load.shown.coverWidth > 0 && load.shown.coverHeight > 0)
        return picture;
    return shownCopy(picture, shownSizeOf(view));
}

// Keeps the picture in memory unless a larger one of the address is kept already: the
// picture in memory is the one of the largest view that asked for it.
void keepInMemory(const std::shared_ptr<kit::Image>& image, const RemoteImageRequest& request)
{
    if (!image)
        return;
    auto cache = RemoteImage::sharedImageCache();
    if (auto kept = cache->cachedImageForRequest(request); kept
        && int64_t(kept->pixelWidth()) * kept->pixelHeight() >= int64_t(image->pixelWidth()) * image->pixelHeight())
        return;
    cache->cacheImage(image, request);
}

void deliverFailure(const LoadContext& load, const std::optional<kit::HttpResponse>& response, const kit::Error& error)
{
    auto view = load.view.lock();
    RunningLoad* running = view ? runningLoadOf(load.view) : nullptr;
    if (running && running->url == load.request.http.url) {
        if (running->token == load.token)
            loads().erase(load.view);
        if (load.failure)
            load.failure(load.request, response, error);
    }
}

// The picture goes to the view and into memory; the picture queue has put it on disk.
void deliverPicture(
    const LoadContext& load, const kit::HttpResponse& response, const std::shared_ptr<kit::Image>& decoded)
{
    auto view = load.view.lock();
    auto image = view ? fittedToView(decoded, load, *view) : decoded;
    RunningLoad* running = view ? runningLoadOf(load.view) : nullptr;
    if (running && running->url == load.request.http.url) {
        forgetIfCurrent(load.view, load.token);
        if (load.success)
            load.success(load.request, response, image);
        else if (image)
            view->setImage(image);
    }
    // The picture is kept in memory whether or not the view still waits for it, while the
    // view lives.
    if (view)
        keepInMemory(image, load.request);
}

// How much the picture of a load is still wanted: shown while its view waits for it, kept
// in memory while the view lives, else only on disk.
PictureQueue::WantFunction wantOf(const std::shared_ptr<LoadContext>& load)
{
    return [load] {
        if (load->view.expired())
            return PictureQueue::Want::None;
        RunningLoad* running = runningLoadOf(load->view);
        return running && running->token == load->token ? PictureQueue::Want::Show : PictureQueue::Want::Cache;
    };
}

}

RemoteImageRequest RemoteImageRequest::forURL(const std::string& url)
{
    RemoteImageRequest request;
    request.http.url = url;
    request.http.kind = kit::HttpRequest::Kind::Download;
    request.http.headers.emplace_back("Accept", "image/*");
    return request;
}

void RemoteImage::setImageWithURL(const std::shared_ptr<kit::ImageView>& view, const std::string& url)
{
    setImageWithURL(view, url, nullptr);
}

void RemoteImage::setImageWithURL(
    const std::shared_ptr<kit::ImageView>& view, const std::string& url, std::shared_ptr<kit::Image> placeholderImage)
{
    setImageWithURLRequest(view, RemoteImageRequest::forURL(url), std::move(placeholderImage));
}

void RemoteImage::cancelImageRequestOperation(const kit::ImageView& view)
{
    auto& table = loads();
    if (auto it = table.find(view.weak_from_this()); it != table.end()) {
        kit::HttpClient::shared().cancel(it->second.requestId);
        table.erase(it);
    }
}

bool RemoteImage::isLoading(const kit::ImageView& view)
{
    return loads().contains(view.weak_from_this());
}

std::shared_ptr<RemoteImageMemoryCache> RemoteImage::sharedImageCache()
{
    auto& set = cacheOverride();
    return set ? set : RemoteImageMemoryCache::shared();
}

void RemoteImage::setSharedImageCache(std::shared_ptr<RemoteImageMemoryCache> cache)
{
    cacheOverride() = std::move(cache);
}

std::shared_ptr<const RemoteImageResponseSerializer> RemoteImage::imageResponseSerializer()
{
    return RemoteImageResponseSerializer::shared();
}

namespace {

// The GET of a load whose picture neither cache holds.
void startDownload(const std::shared_ptr<LoadContext>& load)
{
    auto serializer = RemoteImage::imageResponseSerializer();
    kit::RequestId requestId
        = kit::HttpClient::shared().send(load->request.http, [load, serializer](kit::Result<kit::HttpResponse> result) {
              if (!result) {
                  // A cancelled load was replaced or dropped on purpose: it reports nothing.
                  if (result.error().code == kit::kHttpCancelled) {
                      forgetIfCurrent(load->view, load->token);
                      return;
                  }
                  deliverFailure(*load, std::nullopt, result.error());
                  return;
              }
              if (auto valid = serializer->validate(*result); !valid) {
                  deliverFailure(*load, *result, valid.error());
                  return;
              }
              // The picture queue writes the bytes into the cache as they came and decodes them
              // off the main thread at the view's size, unless the view went on meanwhile. The
              // callback gets the answer without its body, which nothing reads.
              auto response = std::make_shared<kit::HttpResponse>(std::move(*result));
              std::string body = std::move(response->body);
              response->body.clear();
              CustomTools::cacheDownloadedImage(std::move(body), load->request.http.url, load->shown, wantOf(load),
                  [load, response](kit::Result<std::shared_ptr<kit::Image>> picture) {
                      if (picture)
                          deliverPicture(*load, *response, *picture);
                      else if (picture.error().domain != "zun.picture"
                          || picture.error().code != PictureQueue::kDroppedCode)
                          deliverFailure(*load, *response, picture.error());
                  });
          });
    if (RunningLoad* running = runningLoadOf(load->view); running && running->token == load->token)
        running->requestId = requestId;
}

// The end of a load's read of the disk cache, back on the main thread.
void diskReadEnded(const std::shared_ptr<LoadContext>& load, const std::shared_ptr<kit::Image>& decoded)
{
    auto view = load->view.lock();
    if (!view)
        return;
    auto image = fittedToView(decoded, *load, *view);
    // A picture read for a load that was replaced or cancelled meanwhile still saves the
    // next load of its address a read.
    if (image)
        keepInMemory(image, load->request);
    RunningLoad* running = runningLoadOf(load->view);
    if (!running || running->token != load->token)
        return;
    // An undecodable file is taken for a miss: the network has the picture.
    if (!image) {
        startDownload(load);
        return;
    }
    loads().erase(load->view);
    if (load->success)
        load->success(load->request, std::nullopt, image);
    else
        view->setImage(image);
}

}

void RemoteImage::setImageOfReusedViewWithURL(
    const std::shared_ptr<kit::ImageView>& view, const std::string& url, std::shared_ptr<kit::Image> placeholderImage)
{
    if (!view)
        return;
    view->setImage(placeholderImage);
    if (url.empty())
        cancelImageRequestOperation(*view);
    else
        setImageWithURL(view, url, std::move(placeholderImage));
}

void RemoteImage::setImageWithURLRequest(const std::shared_ptr<kit::ImageView>& view, const RemoteImageRequest& request,
    std::shared_ptr<kit::Image> placeholderImage, Success success, Failure failure)
{
    if (!view)
        return;
    watchPicturesOnScreen();
    // The load this one replaces is forgotten but not cancelled: its answer can no longer
    // reach the view, but its picture still goes into both caches, so that scrolling back
    // to it needs no second download.
    if (auto it = loads().find(view); it != loads().end())
        loads().erase(it);
    pruneLoads();

    // A picture in memory shows at once: screens rely on it. One reduced for a smaller view
    // is decoded again for this one.
    kit::DecodeSize shown = shownSizeOf(*view);
    if (auto cached = sharedImageCache()->cachedImageForRequest(request); cached && serves(*cached, shown)) {
        if (success)
            success(request, std::nullopt, cached);
        else
            view->setImage(cached);
        return;
    }

    if (placeholderImage)
        view->setImage(std::move(placeholderImage));

    auto load = std::make_shared<LoadContext>(
        LoadContext { view, request, nextToken(), std::move(success), std::move(failure), shown });
    loads()[view] = RunningLoad { load->token, 0, request.http.url };
    // A picture on disk is read and decoded on a background queue, since a large one would
    // stall the screen; whether the file is there is known at once, so that a miss goes to
    // the network without waiting for a turn of the run loop.
    bool reading = CustomTools::readImageFromFileWithPath(
        request.http.url, shown, [load](std::shared_ptr<kit::Image> image) { diskReadEnded(load, image); },
        wantOf(load));
    if (!reading)
        startDownload(load);
}

}
