#include "View/Cell/GameVideoView.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/VideoManager/VideoManager.h"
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
    // Truncated, not rounded: 59.9 seconds still read 00:59.
    long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld", whole / 60, whole % 60);
    return text;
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
    if (sized) {
        if (auto copy = CustomTools::readImageFromFileWithPath(copyKey)) {
            showLocalImage(std::move(copy));
            return;
        }
    }
    auto original = CustomTools::readImageFromFileWithPath(address);
    if (!original) {
        RemoteImage::setImageWithURL(self<kit::ImageView>(), address);
        return;
    }
    showLocalImage(original);
    if (!sized)
        return;
    // Only a copy that shrinks is worth a file; a smaller original is drawn as it is.
    kit::Size originalSize = original->size();
    double factor = std::max(size.width / originalSize.width, size.height / originalSize.height);
    if (factor >= 1)
        return;
    if (auto copy = ImageTools::imageByScalingProportionallyToMinimumSize(original, size))
        CustomTools::writeImageToFile(std::move(copy), copyKey);
}

void GameVideoView::setGameViewThumWithPath(const std::string& name)
{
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
