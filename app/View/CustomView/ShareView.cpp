#include "ShareView.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Model/Video/VideoDetailBody.h"
#include "Model/Video/VideoDetailObject.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>

namespace zun {

namespace {

const kit::Color kAccent = kit::Color::rgb255(154, 26, 17);
// The dimmed page around the open panel.
const kit::Color kDimmed = kit::Color::white(10.0 / 255.0, 0.4);

// A text videoField of the video, empty when there is no video or no such videoField.
std::string videoField(
    const std::shared_ptr<VideoDetailObject>& data, std::optional<std::string> VideoDetailBody::*member)
{
    if (!data || !data->body)
        return {};
    return ((*data->body).*member).value_or("");
}

// WeChat refuses a whole share whose thumbnail is larger than this, and the cache keeps
// list pictures as JPEG at full quality, which is often more.
constexpr std::size_t kWeChatThumbLimit = 32 * 1024;
// The longer side of a shrunk thumbnail, in pixels.
constexpr double kWeChatThumbSide = 200;

// The cached picture's bytes when WeChat takes them, else a small JPEG copy of the picture;
// empty when even that is too large, so that the share goes without a picture.
std::string weChatThumbnail(const std::shared_ptr<kit::Image>& picture, std::string bytes)
{
    if (bytes.size() <= kWeChatThumbLimit)
        return bytes;
    double longer = std::max(picture->pixelWidth(), picture->pixelHeight());
    double factor = std::min(1.0, kWeChatThumbSide / longer);
    auto size = picture->size();
    auto small = ImageTools::imageByScalingToSize(picture, { size.width * factor, size.height * factor });
    if (!small)
        return {};
    auto jpeg = small->jpegData(0.7);
    if (!jpeg || jpeg->size() > kWeChatThumbLimit)
        return {};
    return std::string(jpeg->begin(), jpeg->end());
}

}

std::shared_ptr<ShareView> ShareView::create(kit::Rect frame)
{
    return kit::View::make<ShareView>(frame);
}

ShareView::ShareView(kit::Rect frame)
    : kit::View(frame)
{
}

void ShareView::didCreate()
{
    kit::View::didCreate();
    m_titleList = { "微信", "微信朋友圈", "QQ空间", "新浪微博" };
    addShareIcon();
}

void ShareView::addShareIcon()
{
    double width = kit::Screen::mainScreen().bounds().width();
    double height = bounds().height();
    double gap = (width - 4 * kIconSize) / 5;

    m_bg = kit::View::create({ 0, height, width, kPanelHeight });
    m_bg->setBackgroundColor(kit::Color::whiteColor());
    addSubview(m_bg);

    auto heading = kit::Label::create({ gap, gap, 100, 20 });
    heading->setText("分享至");
    heading->setTextAlignment(kit::TextAlignment::Left);
    heading->setFont(kit::Font::systemFont(17));
    heading->setTextColor(kit::Color::black());
    m_bg->addSubview(heading);

    m_cancelButton = kit::Button::create(kit::ButtonType::Custom, { width - 80, 10, 80, 37 });
    m_cancelButton->setTitle("取消");
    m_cancelButton->setTitleColor(kAccent);
    m_cancelButton->titleLabel()->setFont(kit::Font::systemFont(17));
    m_cancelButton->addTarget(self<ShareView>(), &ShareView::cancelShare, kit::ControlEvent::TouchUpInside);
    m_bg->addSubview(m_cancelButton);

    for (std::size_t i = 0; i < m_titleList.size(); ++i) {
        double x = gap + static_cast<double>(i) * (gap + kIconSize);
        auto button = kit::Button::create(kit::ButtonType::Custom, { x, 52, kIconSize, kIconSize });
        auto icon = kit::Image::named("shareIcon_" + std::to_string(i + 1));
        button->setImage(icon, kit::ControlState::Normal);
        button->setImage(icon, kit::ControlState::Highlighted);
        button->setTitle(m_titleList[i]);
        button->setTitleColor(kit::Color::black());
        button->titleLabel()->setFont(kit::Font::systemFont(12));
        // The title goes below the icon, outside the button's square: the bottom inset
        // moves it down, and the icon's width given back on the left lets it stand centred
        // under the icon instead of being squeezed out beside it, while the image gives the
        // title's width back on the right so that the icon keeps its place.
        double titleWidth = std::min(CustomTools::getSizeWithText(m_titleList[i], 12).width, kIconSize);
        button->setTitleEdgeInsets({ 0, -kIconSize, -90, 0 });
        button->setImageEdgeInsets({ 0, 0, 0, -titleWidth });
        button->setTag(static_cast<int>(i));
        button->addTarget(self<ShareView>(), &ShareView::shareAction, kit::ControlEvent::TouchUpInside);
        m_bg->addSubview(button);
        m_shareButtons.push_back(std::move(button));
    }
}

void ShareView::shareWithData(std::shared_ptr<VideoDetailObject> data)
{
    m_shareData = std::move(data);
    ++m_openings;
    setBackgroundColor(kDimmed);
    auto panel = m_bg;
    double top = bounds().height() - kPanelHeight;
    kit::Animation::animateWithDuration(kAnimationDuration, [panel, top] {
        auto frame = panel->frame();
        frame.origin.y = top;
        panel->setFrame(frame);
    });
}

void ShareView::cancelShare()
{
    auto keep = self<ShareView>();
    std::weak_ptr<ShareView> weak = keep;
    auto opening = m_openings;
    double bottom = bounds().height();
    kit::Animation::animateWithDuration(
        kAnimationDuration,
        [this, bottom] {
            setBackgroundColor(kit::Color::clear());
            auto frame = m_bg->frame();
            frame.origin.y = bottom;
            m_bg->setFrame(frame);
        },
        [weak, opening](bool) {
            // A share that opened the sheet again while it was closing keeps it on the page.
            if (auto sheet = weak.lock(); sheet && sheet->m_openings == opening)
                sheet->removeFromSuperview();
        });
}

void ShareView::touchesEnded(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)touches;
    (void)event;
    // The buttons keep their own touches, so whatever ends here missed them.
    cancelShare();
}

void ShareView::shareAction(kit::Control& sender)
{
    auto keep = self<ShareView>();
    switch (sender.tag()) {
    case 0:
        shareToWXWithScene(0);
        break;
    case 1:
        shareToWXWithScene(1);
        break;
    case 2:
        shareToQZone();
        break;
    case 3:
        shareToSina();
        break;
    default:
        break;
    }
    cancelShare();
}

void ShareView::shareToWXWithScene(int scene)
{
    if (!kit::WeChatKit::isWXAppInstalled()) {
        auto alert
            = kit::AlertView::create("温馨提示", "您还没有微信,是否下载安装?", self<ShareView>(), "下载", { "取消" });
        alert->setTag(kWeChatAlertTag);
        alert->show();
        return;
    }
    kit::WeChatShareRequest request;
    request.scene = scene;
    request.title = videoField(m_shareData, &VideoDetailBody::title);
    request.description = videoField(m_shareData, &VideoDetailBody::content);
    request.url = videoField(m_shareData, &VideoDetailBody::short_url);
    // Only a cache file that holds a picture becomes the thumbnail.
    withCachedPicture(PictureUse::WeChatThumbnail, [request](std::string thumbnail) mutable {
        request.thumbData = std::move(thumbnail);
        kit::WeChatKit::sendShareRequest(request);
    });
}

void ShareView::shareToQZone()
{
    kit::QQVideoLinkObject link;
    link.url = videoField(m_shareData, &VideoDetailBody::short_url);
    link.title = videoField(m_shareData, &VideoDetailBody::title);
    link.description = videoField(m_shareData, &VideoDetailBody::content);
    withCachedPicture(PictureUse::Bytes, [link](std::string bytes) mutable {
        link.previewImageData = std::move(bytes);
        QQManager::sharedInstance().shareToQQ(link);
    });
}

void ShareView::shareToSina()
{
    auto message = messageToShare();
    withCachedPicture(PictureUse::Bytes, [message](std::string bytes) mutable {
        message.imageData = std::move(bytes);
        SinaManager::sharedInstance().shareToSina(message);
    });
}

kit::WeiboMessage ShareView::messageToShare() const
{
    kit::WeiboMessage message;
    message.text = kSinaText;
    // Without a link the invitation goes alone rather than ending in a line with no address.
    if (auto link = videoField(m_shareData, &VideoDetailBody::short_url); !link.empty())
        message.text += "\n" + link;
    return message;
}

void ShareView::clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex)
{
    if (alertView.tag() == kWeChatAlertTag && buttonIndex == alertView.cancelButtonIndex())
        kit::Application::sharedApplication().openURL(kit::WeChatKit::kAppStoreURL);
}

std::optional<std::string> ShareView::pictureAddress() const
{
    auto image = videoField(m_shareData, &VideoDetailBody::image);
    if (image.empty())
        return std::nullopt;
    // Escaped as the lists escape it when they load the thumbnail, so that both name the
    // same cache file.
    return kit::percentEscapeURL(image);
}

void ShareView::withCachedPicture(PictureUse use, std::function<void(std::string)> send) const
{
    auto address = pictureAddress();
    std::filesystem::path path = address ? CustomTools::imageCachePath(*address) : std::string {};
    std::error_code error;
    // Whether anything is there is known at once: a share without it goes without waiting.
    // A link is not followed here: whatever is there goes to the home's door, which reads a
    // regular file within the bound of a picture and sets anything else aside.
    if (!address || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        send({});
        return;
    }
    // A large picture would stall the screen while it is read, decoded and shrunk, so that
    // happens on a background queue and the share goes from the main thread afterwards. The
    // screen is read here, so that the background work shares nothing. The cache may keep a
    // picture as it was downloaded, larger than the screen: it is decoded within the bound.
    double scale = kit::Screen::mainScreen().scale();
    kit::DecodeSize bound = CustomTools::cachedImageBound();
    kit::BackgroundQueue::async([use, path = std::move(path), scale, bound, send = std::move(send)]() mutable {
        auto file = kit::readHomeFile(path, CustomTools::kPictureFileMaxBytes);
        std::string bytes = file.isRead() ? std::move(file.bytes) : std::string {};
        if (use == PictureUse::WeChatThumbnail) {
            auto picture = kit::Image::fromData(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), scale, bound);
            bytes = picture && *picture ? weChatThumbnail(*picture, std::move(bytes)) : std::string {};
        }
        kit::MainQueue::async([bytes = std::move(bytes), send = std::move(send)]() mutable { send(std::move(bytes)); });
    });
}

}
