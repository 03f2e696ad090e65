#pragma once
// The page of one game video. It plays the video in the app's movie player at the top of
// its header, shows the video's counts, author, title and description under it, and
// switches between three lists: videos the viewer may like, players nearby who play the
// same game, and the comments. A good detail answer writes the video into the watch
// history. The viewer can send a flower, collect the video, follow its author, comment or
// reply to a comment, and share the video; each of these asks for a signed-in user first.
//
// Openers hand over what they know through the setters (title, vid, videoUrl, vObj) and
// push the page. Every answer carries the video it was asked for: an answer for a video
// the page no longer shows is dropped, so a late answer never lands on another video.
// The page's actions live in GameVideoPlayerViewControllerActions.cpp.

#include "Controller/BaseViewController/BaseViewController.h"
#include "kit/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Button;
class Control;
class ImageView;
class Label;
class TapGestureRecognizer;
struct Notification;
}

namespace zun {

class BaseObject;
class GameItem;
class HotUserObject;
class ShareView;
class TabSegmentControl;
class VideoCommentItem;
class VideoCommentObject;
class VideoDetailObject;
class VideoObject;
class ZunMoviePlayerController;

class GameVideoPlayerViewController : public BaseViewController, public kit::TextFieldDelegate {
public:
    [[nodiscard]] static std::shared_ptr<GameVideoPlayerViewController> create();
    ~GameVideoPlayerViewController() override;

    // The lists of the switcher, by index.
    static constexpr int kYouWillLike = 0;
    static constexpr int kPlayers = 1;
    static constexpr int kComments = 2;
    static constexpr double kHeaderHeight = 360;
    static constexpr double kPlayerHeight = 240;
    static constexpr double kSectionHeadHeight = 43;
    static constexpr const char* kCommentPlaceholder = "评论";

    // What the opener hands over, before the push.
    [[nodiscard]] const std::optional<std::string>& videoTitle() const { return m_videoTitle; }
    void setVideoTitle(std::optional<std::string> title);
    // The video every request of the page names. Changing it on a loaded page shows the
    // new video from the start (its detail, lists and history record).
    [[nodiscard]] const std::optional<std::string>& vid() const { return m_vid; }
    void setVid(std::optional<std::string> vid);
    // None: the page plays the address of its detail answer.
    [[nodiscard]] const std::optional<std::string>& videoUrl() const { return m_videoUrl; }
    void setVideoUrl(std::optional<std::string> url) { m_videoUrl = std::move(url); }
    // The list entry the page was opened from; an accepted flower writes the new count
    // into it.
    [[nodiscard]] const std::shared_ptr<BaseObject>& vObj() const { return m_vObj; }
    void setVObj(std::shared_ptr<BaseObject> vObj) { m_vObj = std::move(vObj); }

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void returnAction() override;
    [[nodiscard]] bool prefersStatusBarHidden() const override;

    // The requests of the page.
    void getVideoDetailInfo();
    void getGameYouLove();
    void getGamePlayer();
    void getVideoComment();
    // Plays the address (escaped as an address) in the player with the seek slider.
    void moviePlayWithUrl(const std::string& url);

    // The header and the list switcher.
    void addMPMoviePlayerView();
    void addGiveFlower();
    void addAuthorView();
    void initSectionHeadView();
    void addNavBarShareButton();
    void addNavBarCollectButton();
    void selectedSegmentAction(kit::Control& sender);
    void addToHistory();

    // The table.
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> estimatedHeightForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

    // The viewer's actions.
    void addInputField();
    void removeInputField();
    void updateBottom_bgFrameOrigin_y(double y);
    void addNotification();
    void removeNotification();
    void keyboardWillShow(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);
    void addTapGestureReg();
    void removeTapGestureReg();
    void tapGestureAction();
    bool textFieldShouldBeginEditing(kit::TextField& textField) override;
    bool textFieldShouldReturn(kit::TextField& textField) override;
    void replyComment(kit::Control& sender);
    void flowerAction();
    void collectAction(kit::Control& sender);
    void cancelCollectAction(kit::Control& sender);
    void followAction(kit::Control& sender);
    void cancelFollowAction(kit::Control& sender);
    void shareAction();

    // The counts line of the flower bar for the detail as it is now.
    [[nodiscard]] std::string flowerText() const;

    // What tests read.
    [[nodiscard]] const std::shared_ptr<ZunMoviePlayerController>& moviePlayer() const { return m_moviePlayer; }
    [[nodiscard]] const std::shared_ptr<kit::View>& headerView() const { return m_headerView; }
    [[nodiscard]] const std::shared_ptr<VideoDetailObject>& videoDetailObj() const { return m_videoDetailObj; }
    [[nodiscard]] const std::shared_ptr<VideoObject>& videoObj() const { return m_videoObj; }
    [[nodiscard]] const std::shared_ptr<HotUserObject>& hotUserObj() const { return m_hotUserObj; }
    [[nodiscard]] const std::shared_ptr<VideoCommentObject>& videoCommentObj() const { return m_videoCommentObj; }
    [[nodiscard]] const std::shared_ptr<GameItem>& gameitem() const { return m_gameitem; }
    [[nodiscard]] int segmentSelectedType() const { return m_segmentSelectedType; }
    [[nodiscard]] const std::shared_ptr<TabSegmentControl>& segment() const { return m_segment; }
    [[nodiscard]] const std::shared_ptr<kit::View>& sectionHead() const { return m_sectionHead; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& flowerLabel() const { return m_flowerLabel; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& flowerButton() const { return m_flowerButton; }
    [[nodiscard]] const std::shared_ptr<kit::View>& authorView() const { return m_authorView; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& followButton() const { return m_followButton; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& collectButton() const { return m_collectButton; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& shareButton() const { return m_shareButton; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bottom_bg() const { return m_bottomBg; }
    [[nodiscard]] const std::shared_ptr<kit::TextField>& inputField() const { return m_inputField; }
    [[nodiscard]] const std::shared_ptr<kit::TapGestureRecognizer>& tap() const { return m_tap; }
    [[nodiscard]] const std::shared_ptr<VideoCommentItem>& replyItem() const { return m_replyItem; }
    [[nodiscard]] const std::shared_ptr<ShareView>& shareView() const { return m_shareView; }

protected:
    friend class kit::ViewController;
    GameVideoPlayerViewController() = default;

private:
    // Whether an answer asked for the video of that generation still belongs on the page.
    [[nodiscard]] bool isCurrent(std::uint64_t generation) const { return generation == m_generation; }
    // The query of the list requests: the signed-in user's id (empty while signed out)
    // and the video.
    [[nodiscard]] std::string listUrl(std::string_view path) const;
    // Asks for one of the three lists and, when the answer is for the current video and
    // accepted, keeps it in the slot and shows it.
    template<typename Model>
    void loadList(std::string_view path, std::shared_ptr<Model> GameVideoPlayerViewController::*slot);
    // Takes away what the detail of an earlier video built and asks for the current one.
    void showCurrentVideo();
    void applyDetail(const std::shared_ptr<VideoDetailObject>& detail);
    void setFollowButtonState(bool followed);
    void setCollectButtonState(bool collected);
    // Collects the video or takes the collection back, behind the login gate.
    void sendCollect(bool collect);
    // Follows the video's author or stops following.
    void sendFollow(bool follow);
    void writeFlowerCountToEntry(std::int32_t count);
    // Sends a GET whose answer is a bare code, behind the login gate when asked; the block
    // runs only for an accepted answer of the video the page still shows.
    void sendAction(const std::string& url, std::function<void(GameVideoPlayerViewController&)> accepted);

    std::optional<std::string> m_videoTitle;
    std::optional<std::string> m_vid;
    std::optional<std::string> m_videoUrl;
    std::shared_ptr<BaseObject> m_vObj;
    // Counts the videos the page has shown; answers carry the count they were asked under.
    std::uint64_t m_generation = 0;

    std::shared_ptr<ZunMoviePlayerController> m_moviePlayer;
    std::shared_ptr<kit::View> m_headerView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<VideoDetailObject> m_videoDetailObj;
    std::shared_ptr<VideoObject> m_videoObj;
    std::shared_ptr<HotUserObject> m_hotUserObj;
    std::shared_ptr<VideoCommentObject> m_videoCommentObj;
    std::shared_ptr<GameItem> m_gameitem;
    int m_segmentSelectedType = kYouWillLike;
    std::shared_ptr<TabSegmentControl> m_segment;
    std::shared_ptr<kit::View> m_sectionHead;
    std::shared_ptr<kit::View> m_flowerBar;
    std::shared_ptr<kit::Label> m_flowerLabel;
    std::shared_ptr<kit::Button> m_flowerButton;
    std::shared_ptr<kit::View> m_authorView;
    std::shared_ptr<kit::Button> m_followButton;
    std::shared_ptr<kit::Button> m_collectButton;
    std::shared_ptr<kit::Button> m_shareButton;
    std::shared_ptr<kit::ImageView> m_bottomBg;
    std::shared_ptr<kit::TextField> m_inputField;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
    std::shared_ptr<VideoCommentItem> m_replyItem;
    std::shared_ptr<ShareView> m_shareView;
};

}
