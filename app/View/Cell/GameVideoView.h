#pragma once
// The video thumbnail that every video list shows: the picture scaled to fill and clipped,
// a play icon at the bottom left and the duration at the bottom right. A tap opens the
// video page with the title, id, address and list entry the view was given. The page is
// opened through a handler: the view's own when a screen set one, else the process-wide
// one that the shell sets (it pushes on the selected tab's navigation controller, not on
// the screen that holds the view).
//
// Thumbnails from an address come from the picture cache when it has them. A cached
// picture of another width is shrunk once to the view's size and stored beside the
// original under a name that carries that size, so that long lists read small files while
// a wider view still finds the full original and never shows a copy scaled up. Files are
// read, decoded and shrunk on a background queue; a read that ends after the view was
// given another picture is dropped.

#include "kit/ui/ImageView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Label;
}

namespace zun {

class BaseObject;

class GameVideoView : public kit::ImageView {
public:
    // What the video page is opened with.
    struct VideoPage {
        std::optional<std::string> title;
        std::optional<std::string> vid;
        // None: the page plays the address of its detail answer.
        std::optional<std::string> videoUrl;
        // The list entry behind the thumbnail, handed to the page as its vObj.
        std::shared_ptr<BaseObject> vObj;
    };
    using OpenVideoPage = std::function<void(const VideoPage&)>;

    [[nodiscard]] static std::shared_ptr<GameVideoView> create(kit::Rect frame = {});

    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    [[nodiscard]] const std::optional<std::string>& vid() const { return m_vid; }
    void setVid(std::optional<std::string> vid) { m_vid = std::move(vid); }
    [[nodiscard]] const std::optional<std::string>& videoUrl() const { return m_videoUrl; }
    void setVideoUrl(std::optional<std::string> videoUrl) { m_videoUrl = std::move(videoUrl); }
    [[nodiscard]] const std::shared_ptr<BaseObject>& videoObj() const { return m_videoObj; }
    void setVideoObj(std::shared_ptr<BaseObject> videoObj) { m_videoObj = std::move(videoObj); }
    // The duration label, "00:00" until a duration is set.
    [[nodiscard]] const std::shared_ptr<kit::Label>& duration() const { return m_duration; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& playIcon() const { return m_playIcon; }

    // Shows the picture of the address: the copy for this size from memory at once, else
    // from the picture cache when it is there (the view shows no picture meanwhile), else
    // loaded through RemoteImage, which caches it.
    void setGameViewThumbWithUrl(const std::string& url);
    // Shows the thumbnail of a local recording by its name.
    void setGameViewThumWithPath(const std::string& name);
    // "%.2d:%.2d" of whole minutes (not capped at 59) and seconds.
    void setGameVideoDuration(double seconds);
    [[nodiscard]] static std::string durationText(double seconds);

    // The handler of this view; when empty, the process-wide one runs.
    void setOpenVideoPage(OpenVideoPage handler) { m_openVideoPage = std::move(handler); }
    static void setDefaultOpenVideoPage(OpenVideoPage handler);

    // The name in the picture cache of the copy of an address's picture made for a view of
    // the size. It never equals the address itself, so the original is never replaced.
    [[nodiscard]] static std::string thumbnailCacheKey(const std::string& url, kit::Size size);

    // The beginning of a touch is consumed; its end opens the video page. Screens send the
    // end with no touches and no event when the row that holds the view is selected.
    void touchesBegan(const kit::TouchSet& touches, const kit::Event* event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;

protected:
    friend class kit::View;
    explicit GameVideoView(kit::Rect frame);
    void didCreate() override;

private:
    // Shows a picture that did not come through RemoteImage; a load still running for an
    // earlier address of a reused row must not replace it later.
    void showLocalImage(std::shared_ptr<kit::Image> image);
    // The cached original of the address, else its download, for the read of the token.
    void showThumbFromOriginal(const std::string& address, std::uint64_t token);
    // Keeps what a view of the size shows of the original: a shrunk copy, made on a
    // background queue and cached in memory and on disk, or the original itself in memory
    // when it is not larger than the view.
    static void storeThumbnailCopy(
        const std::shared_ptr<kit::Image>& original, const std::string& address, kit::Size size);

    std::optional<std::string> m_title;
    std::optional<std::string> m_vid;
    std::optional<std::string> m_videoUrl;
    std::shared_ptr<BaseObject> m_videoObj;
    std::shared_ptr<kit::Label> m_duration;
    std::shared_ptr<kit::ImageView> m_playIcon;
    OpenVideoPage m_openVideoPage;
    // Counts the pictures asked of the view; a picture file read for an older count is dropped.
    std::uint64_t m_thumbToken = 0;
};

}
