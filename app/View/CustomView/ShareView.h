#pragma once
// The share sheet of the video page: a white panel that slides up from the bottom edge over
// a dimmed page and offers four targets, a WeChat chat, WeChat Moments, QQ Zone and Sina
// Weibo. WeChat shares go straight to the WeChat kit; QQ Zone and Weibo shares are handed
// to QQManager and SinaManager, which own those kits' authorisations and show the results.
// What is shared is the video's short link with its title and description and, where a
// target takes one, the video's picture as the picture cache already holds it: the sheet
// never downloads anything. The cached picture is read (and, for WeChat, decoded and
// shrunk) on a background queue, so a share with a picture is handed over a moment after
// the tap; one without a cached picture goes at once.
//
// The page keeps one sheet for its lifetime and adds it to its view for every share; the
// sheet takes itself out of the view tree when it closes. Main thread only.

#include "kit/graphics/Geometry.h"
#include "kit/services/QQApi.h"
#include "kit/services/WeChatKit.h"
#include "kit/services/WeiboKit.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class Control;
}

namespace zun {

class VideoDetailObject;

class ShareView : public kit::View, public kit::AlertViewDelegate {
public:
    // The frame is the bounds of the page's view; the sheet starts closed.
    [[nodiscard]] static std::shared_ptr<ShareView> create(kit::Rect frame);

    static constexpr double kPanelHeight = 164;
    static constexpr double kIconSize = 60;
    static constexpr double kAnimationDuration = 0.2;
    // The WeChat install alert's tag, which its answer is recognised by.
    static constexpr int kWeChatAlertTag = 123456;
    // The Weibo text before the video's link.
    static constexpr const char* kSinaText = "我正在玩祖诺，很好玩噢，你也一起来吧！";

    [[nodiscard]] const std::shared_ptr<kit::View>& bg() const { return m_bg; }
    [[nodiscard]] const std::vector<std::string>& titleList() const { return m_titleList; }
    [[nodiscard]] const std::shared_ptr<VideoDetailObject>& shareData() const { return m_shareData; }
    void setShareData(std::shared_ptr<VideoDetailObject> data) { m_shareData = std::move(data); }
    // The four target buttons, in the order of titleList; their tags are their indexes.
    [[nodiscard]] const std::vector<std::shared_ptr<kit::Button>>& shareButtons() const { return m_shareButtons; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& cancelButton() const { return m_cancelButton; }

    // Stores the video (none before the page has its detail) and opens the sheet.
    void shareWithData(std::shared_ptr<VideoDetailObject> data);
    // Closes the sheet, then takes it out of its superview once the animation has ended.
    void cancelShare();
    // A touch that ends on the dimmed area or on the bare panel closes the sheet.
    void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;

    // The target of the button's tag, then the sheet closes without waiting for a result.
    void shareAction(kit::Control& sender);
    // Scene 0 a WeChat chat, 1 WeChat Moments; without WeChat an alert offers to install it.
    void shareToWXWithScene(int scene);
    void shareToQZone();
    void shareToSina();
    // The Weibo message: the invitation, and the video's link on a line of its own. Its
    // picture, read off the main thread, is added by shareToSina.
    [[nodiscard]] kit::WeiboMessage messageToShare() const;

    // The WeChat install alert's answer: "下载" opens WeChat's store page.
    void clickedButtonAtIndex(kit::AlertView& alertView, long buttonIndex) override;

protected:
    friend class kit::View;
    explicit ShareView(kit::Rect frame);
    void didCreate() override;

private:
    void addShareIcon();
    // The video's picture address as the lists load it, none without a picture.
    [[nodiscard]] std::optional<std::string> pictureAddress() const;
    // What a target takes of the cached picture: the file's bytes, or WeChat's thumbnail
    // (empty when the file does not decode).
    enum class PictureUse { Bytes, WeChatThumbnail };
    // Hands the cached picture, as the use asks (empty when nothing is cached), to the send
    // on the main thread: at once when nothing is cached, else once a background queue has
    // read it.
    void withCachedPicture(PictureUse use, std::function<void(std::string)> send) const;

    std::shared_ptr<kit::View> m_bg;
    std::vector<std::string> m_titleList;
    std::shared_ptr<VideoDetailObject> m_shareData;
    std::vector<std::shared_ptr<kit::Button>> m_shareButtons;
    std::shared_ptr<kit::Button> m_cancelButton;
    // Counts the openings, so that a closing animation that ends after the sheet was
    // opened again does not take the open sheet away.
    std::uint64_t m_openings = 0;
};

}
