#pragma once
// One featured video: the thumbnail, the title under it, and the author's head, nickname
// and view count. Its parts are laid out from its width, so that two fit side by side in
// a row of any screen width.
//
// The author's head is the shared user head in its small style, so that a tap on it
// opens the author's page the same way as every other head in the app.

#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {
class Label;
}

namespace zun {

class GameVideoView;
class UserHeadView;
class VideoItem;

class BoutiqueVideoView : public kit::View {
public:
    // The side of the author's head, the small style of the user head.
    static constexpr double kHeadSize = 29;
    // Height beyond the 16:9 thumbnail: the title and the author's lines.
    static constexpr double kTextHeight = 63;

    [[nodiscard]] static std::shared_ptr<BoutiqueVideoView> create(kit::Rect frame = {});

    [[nodiscard]] const std::shared_ptr<GameVideoView>& gameVideoView() const { return m_gameVideoView; }
    [[nodiscard]] const std::shared_ptr<UserHeadView>& userHeadView() const { return m_userHeadView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& title() const { return m_title; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& nick() const { return m_nick; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& hot() const { return m_hot; }

    // The author the head stands for; the head keeps them.
    void setHeadImageWithUrl(const std::optional<std::string>& url);
    void setUid(std::optional<std::string> uid);
    void setNickname(std::optional<std::string> nickname);
    [[nodiscard]] const std::optional<std::string>& uid() const;
    [[nodiscard]] const std::optional<std::string>& nickname() const;

    void updateContentViewWithData(const std::shared_ptr<VideoItem>& data);

    void layoutSubviews() override;

protected:
    friend class kit::View;
    explicit BoutiqueVideoView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<GameVideoView> m_gameVideoView;
    std::shared_ptr<UserHeadView> m_userHeadView;
    std::shared_ptr<kit::Label> m_title;
    std::shared_ptr<kit::Label> m_nick;
    std::shared_ptr<kit::Label> m_hot;
};

}
