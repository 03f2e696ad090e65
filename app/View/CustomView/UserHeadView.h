#pragma once
// The circular head picture of a user, shown wherever the app names one. It loads the
// picture from an address, can carry a red count badge, and a tap opens the user's page
// (or the signed-in user's own profile) behind the login gate. The head knows no screen:
// what a tap asks of the screens goes through the opener that the shell sets once.

#include "kit/ui/ImageView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Button;
class Image;
}

namespace zun {

class UserHeadView : public kit::ImageView {
public:
    // The styles of the `headSize` argument; any other value makes a bare view.
    enum HeadSize : int { Normal = 0, Small = 1, Large = 2 };

    // What a tapped head asks of the screens. Both parts act on the screen on top: the
    // visible screen of the selected navigation controller of the root tab controller.
    struct Opener {
        // The login gate of that screen: runs the block at once while someone is signed
        // in; otherwise presents the login screen and drops the block.
        std::function<void(std::function<void()> block)> checkWhetherLogin;
        // Pushes, animated and with the tab bar hidden, the signed-in user's own profile
        // when `own`, else another user's page for the uid and nickname.
        std::function<void(const std::string& uid, const std::string& nickname, bool own)> openUser;
    };
    // The shell sets it once; without one a tap opens nothing.
    static void setOpener(Opener opener);
    [[nodiscard]] static const Opener& opener();

    // A normal head 55 by 55 at the origin.
    [[nodiscard]] static std::shared_ptr<UserHeadView> create();
    [[nodiscard]] static std::shared_ptr<UserHeadView> create(kit::Rect frame, int headSize = Normal);

    // The inner view that shows the picture, clipped to a circle.
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& head() const { return m_head; }
    // The badge, none until first used.
    [[nodiscard]] const std::shared_ptr<kit::Button>& newMsgTag() const { return m_newMsgTag; }

    // Loads the picture of the address into the head; see the source for how the media
    // base address is taken off a full address. The placeholder shows while loading and
    // stays when the load fails or there is no address.
    void setHeadImageWithUrl(const std::optional<std::string>& url);
    // The address the head loads now, after the media base was handled; empty for none.
    [[nodiscard]] const std::string& headImageUrl() const { return m_headImageUrl; }
    void setHeadImage(std::shared_ptr<kit::Image> image);
    [[nodiscard]] std::shared_ptr<kit::Image> headImage() const;

    void addNewMessageTag(const std::string& text);
    void removeNewMessageTag();

    [[nodiscard]] const std::optional<std::string>& uid() const { return m_uid; }
    void setUid(std::optional<std::string> uid) { m_uid = std::move(uid); }
    [[nodiscard]] const std::optional<std::string>& nickname() const { return m_nickname; }
    void setNickname(std::optional<std::string> nickname) { m_nickname = std::move(nickname); }

    // A touch that begins on the head is the head's own and goes no further up.
    void touchesBegan(const kit::TouchSet& touches, const kit::Event* event) override;
    // The tap. Rows and tiles call it directly (without touches) when they are tapped.
    void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;

    // Texts a tap can show.
    static constexpr const char* kNoSuchUser = "此用户不存在";
    // The picture shown while loading, and kept when a load fails, in every style.
    static constexpr const char* kPlaceholderImage = "register_head_default";

protected:
    friend class kit::View;
    UserHeadView(kit::Rect frame, int headSize);
    void didCreate() override;

private:
    void initNormalContentView();
    void initSmallContentView();
    void initLargeContentView();
    // Puts the picture of a style's default image, square and centred, into the view.
    void addCentredHead(double side, const std::shared_ptr<kit::Image>& picture);
    void openUser();

    int m_headSize;
    std::shared_ptr<kit::ImageView> m_head;
    std::shared_ptr<kit::Button> m_newMsgTag;
    std::optional<std::string> m_uid;
    std::optional<std::string> m_nickname;
    std::string m_headImageUrl;
};

}
