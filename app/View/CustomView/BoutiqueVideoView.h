#pragma once
// One featured video: the thumbnail, the title under it, and the author's head, nickname
// and view count. Its parts are laid out from its width, so that two fit side by side in
// a row of any screen width.
//
// The author's head here is a round picture of the author that opens the author's page
// through a handler that the screen sets; the shared user head view can take its place
// once it exists, keeping the same frame and the same three setters.

#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class ImageView;
class Label;
}

namespace zun {

class GameVideoView;
class VideoItem;

class BoutiqueVideoView : public kit::View {
public:
    // The side of the author's head, the small style of the user head.
    static constexpr double kHeadSize = 29;
    // Height beyond the 16:9 thumbnail: the title and the author's lines.
    static constexpr double kTextHeight = 63;

    // Opens the author's page with the author's id and nickname.
    using OpenUserPage = std::function<void(const std::string& uid, const std::string& nickname)>;

    [[nodiscard]] static std::shared_ptr<BoutiqueVideoView> create(kit::Rect frame = {});

    [[nodiscard]] const std::shared_ptr<GameVideoView>& gameVideoView() const { return m_gameVideoView; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& userHeadView() const { return m_userHeadView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& title() const { return m_title; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& nick() const { return m_nick; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& hot() const { return m_hot; }

    // The author the head stands for.
    void setHeadImageWithUrl(const std::optional<std::string>& url);
    void setUid(std::optional<std::string> uid) { m_uid = std::move(uid); }
    void setNickname(std::optional<std::string> nickname) { m_nickname = std::move(nickname); }
    [[nodiscard]] const std::optional<std::string>& uid() const { return m_uid; }
    [[nodiscard]] const std::optional<std::string>& nickname() const { return m_nickname; }
    void setOpenUserPage(OpenUserPage handler) { m_openUserPage = std::move(handler); }

    void updateContentViewWithData(const std::shared_ptr<VideoItem>& data);

    void layoutSubviews() override;

protected:
    friend class kit::View;
    explicit BoutiqueVideoView(kit::Rect frame);
    void didCreate() override;

private:
    void headTapped();

    std::shared_ptr<GameVideoView> m_gameVideoView;
    std::shared_ptr<kit::ImageView> m_userHeadView;
    std::shared_ptr<kit::Label> m_title;
    std::shared_ptr<kit::Label> m_nick;
    std::shared_ptr<kit::Label> m_hot;
    std::optional<std::string> m_uid;
    std::optional<std::string> m_nickname;
    OpenUserPage m_openUserPage;
};

}
