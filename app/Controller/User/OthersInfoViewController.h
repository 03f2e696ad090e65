#pragma once
// Another user's page: a header with the head picture over a blurred copy of it, the
// user's facts, the follows and fans counts and the photo strip; under it a segment bar
// (profile details, dynamics, videos, games played) over one table; at the bottom "对话"
// and, while the signed-in user does not follow this user, "关注". While followed, the add
// button of the bar offers the unfollow. The dynamics carry their comment threads, handled
// by a DynamicCommentHost as on the feed.
//
// Openers hand over the user's id and nickname and, from a list, the list entry, into
// which a follow or unfollow is written so that the list shows it on return. The two
// paged lists share the one table but each keeps its own page and whether another page
// exists, so the load-more footer always belongs to the list shown.

#include "Controller/BaseViewController/BaseViewController.h"
#include "View/CustomView/CommentLabel.h"
#include "kit/ui/ActionSheet.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class ImageView;
class TileScrollView;
class View;
}

namespace zun {

class AddressFriendsItem;
class DynamicCommentHost;
class DynamicObject;
class FriendsItem;
class HotGameObject;
class HotUserItem;
class TabSegmentControl;
class UserInfoObject;
class VideoObject;

class OthersInfoViewController : public BaseViewController, public CommentLabelTarget, public kit::ActionSheetDelegate {
public:
    // The segments.
    static constexpr int kProfile = 0;
    static constexpr int kDynamics = 1;
    static constexpr int kVideos = 2;
    static constexpr int kGames = 3;
    // The tag of the unfollow sheet.
    static constexpr int kUnfollowSheetTag = 296;

    [[nodiscard]] static std::shared_ptr<OthersInfoViewController> create();
    ~OthersInfoViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // What the opener sets.
    [[nodiscard]] const std::string& uid() const { return m_uid; }
    void setUid(std::string uid) { m_uid = std::move(uid); }
    [[nodiscard]] const std::string& nickname() const { return m_nickname; }
    void setNickname(std::string nickname) { m_nickname = std::move(nickname); }
    [[nodiscard]] const std::shared_ptr<FriendsItem>& friendsItem() const { return m_friendsItem; }
    void setFriendsItem(std::shared_ptr<FriendsItem> item) { m_friendsItem = std::move(item); }
    [[nodiscard]] const std::shared_ptr<HotUserItem>& hotuserItem() const { return m_hotuserItem; }
    void setHotuserItem(std::shared_ptr<HotUserItem> item) { m_hotuserItem = std::move(item); }
    [[nodiscard]] const std::shared_ptr<AddressFriendsItem>& addressItem() const { return m_addressItem; }
    void setAddressItem(std::shared_ptr<AddressFriendsItem> item) { m_addressItem = std::move(item); }

    // What the page loaded.
    [[nodiscard]] const std::shared_ptr<UserInfoObject>& userInfoObj() const { return m_userInfoObj; }
    [[nodiscard]] const std::shared_ptr<DynamicObject>& dynamicObj() const { return m_dynamicObj; }
    [[nodiscard]] const std::shared_ptr<VideoObject>& videoObj() const { return m_videoObj; }
    [[nodiscard]] const std::shared_ptr<HotGameObject>& gameObj() const { return m_gameObj; }
    [[nodiscard]] int othersInfoType() const { return m_othersInfoType; }
    [[nodiscard]] int dynamicPage() const { return m_dynamicPages.currentPage().number; }
    [[nodiscard]] int videoPage() const { return m_videoPages.currentPage().number; }
    [[nodiscard]] const PageSequence& dynamicPages() const { return m_dynamicPages; }
    [[nodiscard]] const PageSequence& videoPages() const { return m_videoPages; }
    [[nodiscard]] bool followed() const;

    // The views.
    [[nodiscard]] const std::shared_ptr<kit::View>& tableHead() const { return m_tableHead; }
    [[nodiscard]] const std::shared_ptr<kit::View>& sectionHead() const { return m_sectionHead; }
    [[nodiscard]] const std::shared_ptr<TabSegmentControl>& segmentControl() const { return m_segment; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bottom() const { return m_bottom; }
    // The photo strip: tiles are made only for the photos on screen and next to it.
    [[nodiscard]] const std::shared_ptr<kit::TileScrollView>& photoScrollView() const { return m_photoScroll; }
    [[nodiscard]] const std::shared_ptr<DynamicCommentHost>& commentHost() const { return m_commentHost; }

    // The profile and the three lists.
    void getUserInfo() override;
    void getDynamic();
    void getUploadVideo();
    void getMyGames();
    void loadmoreData() override;

    void selectedSegmentAction(kit::Control& sender);
    void followAction();
    void cancelfollow();
    void addAction() override;
    void clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex) override;
    void beginChat();
    void others_followsClicked();
    void others_fansClicked();
    void photoAction(int index);

    // The value of a profile row.
    [[nodiscard]] std::string getCellInfoWithIndexRow(int row) const;

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> estimatedHeightForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

    void commentAction(kit::Control& sender);
    void commentGestureRegAction(CommentLabel& line) override;

    static const std::array<const char*, 9> kTitleList;

protected:
    friend class kit::ViewController;
    OthersInfoViewController() = default;

private:
    void didLoadProfile(const std::shared_ptr<UserInfoObject>& profile);
    // The user's follows (1) or fans (2), behind the login gate.
    void pushFollowList(int type);
    void setTableHeadView();
    void initHead();
    void initPhotos();
    // The tile maker of the photo strip: fills a new or reused tile with the photo at the
    // index.
    std::shared_ptr<kit::View> photoTile(std::size_t index, std::shared_ptr<kit::View> reused);
    void initSectionHeadView();
    void addBottomView();
    void setFollowState(std::uint32_t rela);
    // The footer follows the list shown: there only while that list may have another page.
    void updateFooter();
    // A page of the dynamics or the videos was kept: the footer and the rows follow.
    void listDidChange();
    [[nodiscard]] std::shared_ptr<kit::TableViewCell> profileCell(kit::TableView& tableView, int row);
    [[nodiscard]] double profileRowHeight(int row) const;

    std::string m_uid;
    std::string m_nickname;
    std::shared_ptr<FriendsItem> m_friendsItem;
    std::shared_ptr<HotUserItem> m_hotuserItem;
    std::shared_ptr<AddressFriendsItem> m_addressItem;

    std::shared_ptr<UserInfoObject> m_userInfoObj;
    std::shared_ptr<DynamicObject> m_dynamicObj;
    std::shared_ptr<VideoObject> m_videoObj;
    std::shared_ptr<HotGameObject> m_gameObj;
    int m_othersInfoType = kProfile;
    PageSequence m_dynamicPages { kPageSize };
    PageSequence m_videoPages { kPageSize };

    std::shared_ptr<kit::View> m_tableHead;
    std::shared_ptr<kit::ImageView> m_blurSource;
    std::shared_ptr<kit::View> m_sectionHead;
    std::shared_ptr<TabSegmentControl> m_segment;
    std::shared_ptr<kit::ImageView> m_bottom;
    std::shared_ptr<kit::TileScrollView> m_photoScroll;
    std::shared_ptr<kit::ActionSheet> m_unfollowSheet;
    std::shared_ptr<DynamicCommentHost> m_commentHost;
};

}
