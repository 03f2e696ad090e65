#include "View/Cell/GameVideoView.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/RemoteImageMemoryCache.h"
#include "Common/ShownNumber.h"
#include "Common/VideoManager/VideoManager.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zun {

namespace {

constexpr double kDurationWidth = 30;
constexpr double kDurationHeight = 15;

GameVideoView::OpenVideoPage& defaultOpenVideoPage()
{
    static GameVideoView::OpenVideoPage handler;
    return handler;
}

}

std::shared_ptr<GameVideoView> GameVideoView::create(kit::Rect frame)
{
    return kit::View::make<GameVideoView>(frame);
}

GameVideoView::GameVideoView(kit::Rect frame)
    : kit::ImageView(frame)
{
}

void GameVideoView::didCreate()
{
    kit::ImageView::didCreate();
    setBackgroundColor(kit::Color::black());
    setContentMode(kit::ViewContentMode::ScaleAspectFill);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);

    kit::Rect bounds = this->bounds();
    m_playIcon = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("ic_video"));
    kit::Size iconSize = m_playIcon->frame().size;
    m_playIcon->setFrame({ 0, bounds.height() - iconSize.height, iconSize.width, iconSize.height });
    m_playIcon->setAutoresizingMask(kit::View::FlexibleRightMargin | kit::View::FlexibleTopMargin);
    addSubview(m_playIcon);

    m_duration = kit::Label::create(
        { bounds.width() - kDurationWidth, bounds.height() - kDurationHeight, kDurationWidth, kDurationHeight });
    m_duration->setTextAlignment(kit::TextAlignment::Center);
    m_duration->setFont(kit::Font::systemFont(10));
    m_duration->setTextColor(kit::Color::whiteColor());
    m_duration->setBackgroundColor(kit::Color::black());
    m_duration->setText("00:00");
    m_duration->setAutoresizingMask(kit::View::FlexibleLeftMargin | kit::View::FlexibleTopMargin);
    addSubview(m_duration);
}

std::string GameVideoView::durationText(double seconds)
{
    return ShownNumber::duration(seconds);
}

void GameVideoView::setGameVideoDuration(double seconds)
{
    m_duration->setText(durationText(seconds));
}

std::string GameVideoView::thumbnailCacheKey(const std::string& url, kit::Size size)
{
    // An escaped address holds no "#", so no address can name another's copy.
    double scale = kit::Screen::mainScreen().scale();
    return url + "#" + std::to_string(std::lround(size.width * scale)) + "x"
        + std::to_string(std::lround(size.height * scale));
}

void GameVideoView::setGameViewThumbWithUrl(const std::string& url)
{
    std::string address = kit::percentEscapeURL(url);
    kit::Size size = bounds().size;
    bool sized = size.width > 0 && size.height > 0;
    std::string copyKey = sized ? thumbnailCacheKey(address, size) : std::string {};
    // A read still under way for an earlier address of a reused row can no longer reach the view.
    std::uint64_t token = ++m_thumbToken;
    // The copy made for this size shows at once when it is in memory: scrolling back to a
    // row needs no read.
    if (sized) {
        if (auto copy = RemoteImage::sharedImageCache()->cachedImageForRequest(RemoteImageRequest::forURL(copyKey))) {
            showLocalImage(std::move(copy));
            return;
        }
    }
    // Until this address's picture arrives the row shows none rather than its former video's.
    showLocalImage(nullptr);
    std::weak_ptr<GameVideoView> weak = self<GameVideoView>();
    // A read for an address that the row no longer shows is not decoded when its turn comes.
    auto wanted = [weak, token] {
        auto view = weak.lock();
        return view && view->m_thumbToken == token ? PictureQueue::Want::Show : PictureQueue::Want::None;
    };
    bool readingCopy = sized
        && CustomTools::readImageFromFileWithPath(
            copyKey,
            [weak, token, address, copyKey](std::shared_ptr<kit::Image> copy) {
                auto view = weak.lock();
                if (copy)
                    RemoteImage::sharedImageCache()->cacheImage(copy, RemoteImageRequest::forURL(copyKey));
                if (!view || view->m_thumbToken != token)
                    return;
                if (copy)
                    view->showLocalImage(std::move(copy));
                else
                    view->showThumbFromOriginal(address, token);
            },
            wanted);
    if (!readingCopy)
        showThumbFromOriginal(address, token);
}

void GameVideoView::showThumbFromOriginal(const std::string& address, std::uint64_t token)
{
    kit::Size size = bounds().size;
    std::weak_ptr<GameVideoView> weak = self<GameVideoView>();
    // A read for an address that the row no longer shows is not decoded when its turn comes.
    auto wanted = [weak, token] {
        auto view = weak.lock();
        return view && view->m_thumbToken == token ? PictureQueue::Want::Show : PictureQueue::Want::None;
    };
    bool reading = CustomTools::readImageFromFileWithPath(
        address,
        [weak, token, address, size](std::shared_ptr<kit::Image> original) {
            auto view = weak.lock();
            if (!view || view->m_thumbToken != token)
                return;
            // An undecodable file is taken for a miss: the network has the picture.
            if (!original) {
                RemoteImage::setImageWithURL(view, address);
                return;
            }
            view->showLocalImage(original);
            if (size.width > 0 && size.height > 0)
                storeThumbnailCopy(original, address, size);
        },
        wanted);
    if (!reading)
        RemoteImage::setImageWithURL(self<kit::ImageView>(), address);
}

void GameVideoView::storeThumbnailCopy(
    const std::shared_ptr<kit::Image>& original, const std::string& address, kit::Size size)
{
    std::string copyKey = thumbnailCacheKey(address, size);
    auto remember = [copyKey](std::shared_ptr<kit::Image> image) {
        RemoteImage::sharedImageCache()->cacheImage(std::move(image), RemoteImageRequest::forURL(copyKey));
    };
    // Only a copy that shrinks is worth a file; a smaller original is drawn as it is, and
    // is what a view of this size shows from memory.
    kit::Size originalSize = original->size();
    double factor = std::max(size.width / originalSize.width, size.height / originalSize.height);
    if (factor >= 1) {
        remember(original);
        return;
    }
    // Scaling a large picture would stall the screen as decoding it would.
    kit::BackgroundQueue::async([original, size, copyKey, remember] {
        auto copy = ImageTools::imageByScalingProportionallyToMinimumSize(original, size);
        if (!copy)
            return;
        kit::MainQueue::async([copy, copyKey, remember] {
            remember(copy);
            CustomTools::writeImageToFile(copy, copyKey);
        });
    });
}

void GameVideoView::setGameViewThumWithPath(const std::string& name)
{
    ++m_thumbToken;
    showLocalImage(VideoManager::readVideoThumbWithName(name));
}

void GameVideoView::showLocalImage(std::shared_ptr<kit::Image> image)
{
    RemoteImage::cancelImageRequestOperation(*this);
    setImage(std::move(image));
}

void GameVideoView::setDefaultOpenVideoPage(OpenVideoPage handler)
{
    defaultOpenVideoPage() = std::move(handler);
}

void GameVideoView::touchesBegan(const kit::TouchSet& touches, const kit::Event* event)
{
    // Consumed, so that the row under the thumbnail does not start its own selection.
    (void)touches;
    (void)event;
}

void GameVideoView::touchesEnded(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)touches;
    (void)event;
    // The handler may replace this view's row; keep the view alive while it runs.
    auto keepAlive = self<GameVideoView>();
    VideoPage page { m_title, m_vid, m_videoUrl, m_videoObj };
    OpenVideoPage handler = m_openVideoPage ? m_openVideoPage : defaultOpenVideoPage();
    if (handler)
        handler(page);
}

}
