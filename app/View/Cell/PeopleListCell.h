#pragma once
// The shared user row: a head and three lines (nickname, then two texts) filled from a
// list user, a ranked user or a video comment. The row's head ignores touches: the list
// screens open the user when the row is selected. The follow button of user lists is the
// row's accessory, set here so that every list draws it the same way.

#include "kit/graphics/Color.h"
#include "kit/ui/TableViewCell.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zun {

class BaseObject;
class FriendsItem;
class HotUserItem;
class AddressFriendsItem;
class UserHeadView;
class VideoCommentItem;

class PeopleListCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<PeopleListCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] const std::shared_ptr<UserHeadView>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& nick() const { return m_nick; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& des() const { return m_des; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& others() const { return m_others; }

    // Fills the row by the item's class; an item of any other class leaves the row as it
    // was, so a reused row keeps showing its previous user.
    void updateCellInfoWithItem(const std::shared_ptr<BaseObject>& item);
    void updateCellWithFrientsItem(const FriendsItem& item);
    void updateCellWithHotUserItem(const HotUserItem& item);
    // Also lays the content out over as many lines as it needs; the changed frames stay,
    // so the screens give comment rows a reuse identifier of their own.
    void updateCellWithVideoCommentItem(const VideoCommentItem& item);
    void updateCellWithAddressItem(const AddressFriendsItem& item);

    // The height of a comment row: its content's lines plus 55. The content is measured
    // once, and its height kept with the comment.
    [[nodiscard]] static double getCellHeightWithItem(const VideoCommentItem& item);
    // The same without measuring a content not measured yet, which counts as one line.
    [[nodiscard]] static double estimatedCellHeightWithItem(const VideoCommentItem& item);

    // Whether a user's `rela` says that the signed-in user follows that user.
    [[nodiscard]] static bool isFollowedRela(std::int64_t rela) { return rela == 1 || rela == 3; }
    // The follow button as the row's accessory: a followed user shows "followed" with
    // "取消关注" in the accent colour, any other "unfollow" with "关注" in grey; the tag is
    // the row, from which the action learns whom to follow or unfollow.
    template<typename T, typename F>
    std::shared_ptr<kit::Button> setFollowButton(bool followed, const std::shared_ptr<T>& target, F selector, int row)
    {
        auto button = setFollowButton(followed, row);
        if (target)
            button->addTarget(target, selector, kit::ControlEvent::TouchUpInside);
        return button;
    }
    std::shared_ptr<kit::Button> setFollowButton(bool followed, int row);

    // The accent colour of nicknames and of the title of a followed user's button.
    [[nodiscard]] static kit::Color accentColor() { return kit::Color::rgb255(154, 26, 17); }
    static constexpr const char* kFollowTitle = "关注";
    static constexpr const char* kUnfollowTitle = "取消关注";
    // A comment's lines wrap inside this box.
    static constexpr double kCommentWidth = 185;
    static constexpr double kCommentMaxHeight = 200;

protected:
    friend class kit::View;
    PeopleListCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;
    // The lines end before the row's accessory (a follow button, a distance) beside them.
    void layoutSubviews() override;

private:
    void showUser(const std::optional<std::string>& userface, const std::optional<std::string>& uid,
        const std::optional<std::string>& nickname);

    std::shared_ptr<UserHeadView> m_headView;
    std::shared_ptr<kit::Label> m_nick;
    std::shared_ptr<kit::Label> m_des;
    std::shared_ptr<kit::Label> m_others;
    // The width of the second line before the accessory is made room for: the row's, or the
    // comment's once the row shows a comment.
    double m_desWidth = 0;
};

}
