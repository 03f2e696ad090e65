/*
 * Plays one video and shows its page. The header holds the player, a bar with the view, flower and
 * fan counts, and the author's card. Below it, a table switches between three segments: the game
 * plus liked videos, the players of the same game, and the comments. `setVid` bumps `m_generation`
 * and clears every model and header view; each request captures the generation and drops a reply
 * for an older video. The detail reply builds the header, the collect button and the history
 * record. The segment lists are fetched only when their segment is first chosen, and a failed
 * fetch is tried again on the next choice.
 */
#include "Controller/Video/GameVideoPlayerViewController.h"

#include "Category/CellAccessoryTools.h"
#include "Category/DateTools.h"
#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/ShownNumber.h"
#include "Common/Zun_Application.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Model/Base/BaseObject.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotUserItem.h"
#include "Model/Game/HotUserObject.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Video/VideoAuthor.h"
#include "Model/Video/VideoCommentItem.h"
#include "Model/Video/VideoCommentObject.h"
#include "Model/Video/VideoDetailBody.h"
#include "Model/Video/VideoDetailObject.h"
#include "Model/Video/VideoItem.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/MyGameListCell.h"
#include "View/Cell/PeopleListCell.h"
#include "View/Cell/VideoListCell.h"
#include "View/CustomView/ShareView.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/CustomView/UserHeadView.h"
#include "View/Player/ZunMoviePlayerController.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace zun {

namespace {

constexpr double kGameRowHeight = 75;
constexpr double kPlayerRowHeight = 75;
// The flower bar starts at the bottom of the player and the author card right below the bar, so
// these heights fix the header's layout.
constexpr double kFlowerBarHeight = 30;
constexpr double kAuthorHeight = 90;
constexpr const char* kGameCell = "cell_game";
constexpr const char* kVideoCell = "Cell_video";
constexpr const char* kPlayerCell = "Cell_players";
constexpr const char* kCommentCell = "Cell_comments";

kit::Color accentColor()
{
    return kit::Color::rgb255(154, 26, 17);
}

// Despite its name, it counts the items of any list model with a `body` pointer; it is used for
// the videos and comments too, and gives 0 while the list or its body is null.
template<class List> std::size_t playerCountOf(const std::shared_ptr<List>& list)
{
    return list && list->body ? list->body->size() : 0;
}

// Returns the list's element type, a null pointer for an index outside the list, so callers can
// pass row offsets such as row − 1 without checking first.
template<class List>
auto itemAt(const std::shared_ptr<List>& list, int index) -> std::remove_cvref_t<decltype(list->body->front())>
{
    if (index < 0 || static_cast<std::size_t>(index) >= playerCountOf(list))
        return nullptr;
    return (*list->body)[static_cast<std::size_t>(index)];
}

}

std::shared_ptr<GameVideoPlayerViewController> GameVideoPlayerViewController::create()
{
    return kit::ViewController::make<GameVideoPlayerViewController>();
}

GameVideoPlayerViewController::~GameVideoPlayerViewController()
{
    removeMessageKVO();
    removeNotification();
}

void GameVideoPlayerViewController::setVideoTitle(std::optional<std::string> title)
{
    m_videoTitle = std::move(title);
    if (m_titleLabel)
        m_titleLabel->setText(m_videoTitle.value_or(std::string {}));
}

void GameVideoPlayerViewController::setVid(std::optional<std::string> vid)
{
    // Setting the same video again changes nothing and keeps whatever was already loaded.
    if (vid == m_vid)
        return;
    m_vid = std::move(vid);
    // Whatever was asked for the video before belongs to it alone.
    ++m_generation;
    // Before the view is loaded there is nothing to clear; `viewDidLoad` fetches the detail for
    // the current id.
    if (isViewLoaded())
        showCurrentVideo();
}

// Loading.

void GameVideoPlayerViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const double width = screenWidth();
    // The title may have been set before the view existed; `setVideoTitle` only updates the label
    // once it is made here.
    m_titleLabel = CustomTools::allocLabelWithFrame({ 40, double(origin_Y()), width - 160, 44 }, 1, 18,
        m_videoTitle.value_or(std::string {}), kit::Color::white(1));
    m_titleLabel->setFont(kit::Font::boldSystemFont(18));
    m_titleLabel->setNumberOfLines(1);
    if (auto bar = navBarBgImgView())
        bar->addSubview(m_titleLabel);
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    addNavBarShareButton();
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    getVideoDetailInfo();
    addMPMoviePlayerView();
    // If the address is already known here, for instance because the detail answered before the
    // player existed, `moviePlayWithUrl` would have had no player then, so the video starts now.
    if (m_videoUrl)
        moviePlayWithUrl(*m_videoUrl);
}

void GameVideoPlayerViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Notifications are only observed while the screen is visible; `viewWillDisappear` removes
    // them again and the destructor removes them once more.
    addNotification();
    if (m_moviePlayer)
        m_moviePlayer->beginGenerateDeviceOritation();
}

void GameVideoPlayerViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (m_moviePlayer)
        m_moviePlayer->endGenerateDeviceOritation();
    removeNotification();
}

void GameVideoPlayerViewController::returnAction()
{
    // Holds a reference so the screen stays alive while its player is torn down and the base class
    // pops it.
    auto keep = self<GameVideoPlayerViewController>();
    if (m_moviePlayer) {
        m_moviePlayer->stop();
        m_moviePlayer->endGenerateDeviceOritation();
        m_moviePlayer->view()->removeFromSuperview();
        m_moviePlayer.reset();
    }
    BaseViewController::returnAction();
}

bool GameVideoPlayerViewController::prefersStatusBarHidden() const
{
    // The status bar is hidden only while the player is in full screen.
    return m_moviePlayer && m_moviePlayer->isfullScreen();
}

void GameVideoPlayerViewController::addNavBarShareButton()
{
    auto image = CustomTools::getLocalImageWithName("nav_share_up");
    kit::Size size = image ? image->size() : kit::Size { 30, 30 };
    // Sits 40 points in from the right edge, vertically centred in the 44-point bar. Example: a
    // 320-wide screen and a 30-point image give x = 250. The collect button uses 80, so it lands
    // 40 points to the left of this one.
    m_shareButton = kit::Button::create(kit::ButtonType::Custom,
        { screenWidth() - 40 - size.width, origin_Y() + (44 - size.height) / 2, size.width, size.height });
    m_shareButton->setBackgroundImage(image);
    m_shareButton->setBackgroundImage(
        CustomTools::getLocalImageWithName("nav_share_down"), kit::ControlState::Highlighted);
    m_shareButton->addTarget(self<GameVideoPlayerViewController>(), &GameVideoPlayerViewController::shareAction,
        kit::ControlEvent::TouchUpInside);
    if (auto bar = navBarBgImgView())
        bar->addSubview(m_shareButton);
}

void GameVideoPlayerViewController::addMPMoviePlayerView()
{
    const double width = screenWidth();
    m_headerView = kit::View::create({ 0, 0, width, kHeaderHeight });
    m_headerView->setBackgroundColor(kit::Color::white(1));
    // The player is told about the header view, which is the table's header and later also holds
    // the flower bar and the author card.
    m_moviePlayer = ZunMoviePlayerController::create({ 0, 0, width, kPlayerHeight }, m_headerView);
    m_headerView->addSubview(m_moviePlayer->view());
    if (auto table = baseTableView())
        table->setTableHeaderView(m_headerView);
}

void GameVideoPlayerViewController::moviePlayWithUrl(const std::string& url)
{
    if (!m_moviePlayer)
        return;
    // The address is percent-escaped before use and played from position 0.
    m_moviePlayer->setContentURL(kit::percentEscapeURL(url), 0);
    m_moviePlayer->play();
}

void GameVideoPlayerViewController::showCurrentVideo()
{
    if (m_moviePlayer)
        m_moviePlayer->stop();
    // The new video's address comes with its detail.
    m_videoUrl.reset();
    m_videoDetailObj.reset();
    m_videoObj.reset();
    m_hotUserObj.reset();
    m_videoCommentObj.reset();
    m_gameitem.reset();
    m_replyItem.reset();
    for (auto* view : { &m_flowerBar, &m_authorView }) {
        if (*view)
            (*view)->removeFromSuperview();
        view->reset();
    }
    if (m_collectButton)
        m_collectButton->removeFromSuperview();
    m_collectButton.reset();
    m_flowerLabel.reset();
    m_flowerButton.reset();
    m_followButton.reset();
    m_segment.reset();
    m_sectionHead.reset();
    // Back to the first segment, whose row count is at least 1, so the reload shows just the game
    // row, now with no game, until the detail arrives.
    m_segmentSelectedType = kYouWillLike;
    removeInputField();
    if (auto table = baseTableView())
        table->reloadData();
    getVideoDetailInfo();
}

// Requests.

std::string GameVideoPlayerViewController::listUrl(std::string_view path) const
{
    // When nobody is signed in, the user id is sent as an empty string.
    const std::string uid = Zun_Application::sharedApplication().userid().value_or(std::string {});
    return Endpoints::url(path, { { "uid", uid }, { "vid", m_vid.value_or(std::string {}) } });
}

void GameVideoPlayerViewController::getVideoDetailInfo()
{
    const auto& app = Zun_Application::sharedApplication();
    const std::string vid = m_vid.value_or(std::string {});
    // The user id is only added when signed in; signed out, the request carries just the video id.
    const std::string url = app.isLogin()
        ? Endpoints::url(Endpoints::kVideoDetail, { { "vid", vid }, { "uid", app.userid().value_or(std::string {}) } })
        : Endpoints::url(Endpoints::kVideoDetail, { { "vid", vid } });
    // The reply holds only a weak reference, so a closed screen is not kept alive by a pending
    // request.
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    const auto generation = m_generation;
    request<VideoDetailObject>(
        url, std::nullopt, [weak, generation](kit::Result<std::shared_ptr<VideoDetailObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !strong->isCurrent(generation))
                return;
            // A failed request hands on null, which clears `m_videoDetailObj` and builds nothing.
            strong->applyDetail(answer ? *answer : nullptr);
        });
}

void GameVideoPlayerViewController::applyDetail(const std::shared_ptr<VideoDetailObject>& detail)
{
    // The answer is stored even when its code is not 1, but then no header, buttons or history are
    // made from it.
    m_videoDetailObj = detail;
    if (!detail || detail->code != 1 || !detail->body)
        return;
    const auto& body = *detail->body;
    m_gameitem = std::make_shared<GameItem>();
    m_gameitem->gid = body.gid;
    m_gameitem->title = body.game;
    m_gameitem->image = body.game_img;
    m_gameitem->player_nums = body.player_nums;
    // The address is only taken from the detail when none is set yet, so a reply cannot restart a
    // video that is already playing.
    if (!m_videoUrl) {
        m_videoUrl = body.video.value_or(std::string {});
        moviePlayWithUrl(*m_videoUrl);
    }
    addNavBarCollectButton();
    addToHistory();
    if (m_moviePlayer)
        m_moviePlayer->setOrientation(body.width > body.height ? 1 : 0);
    addGiveFlower();
    addAuthorView();
    initSectionHeadView();
    if (auto table = baseTableView())
        table->reloadData();
}

// `slot` points at the member to fill. A failed request or a code other than 1 leaves the member
// null, so `selectedSegmentAction` fetches again the next time that segment is chosen.
template<typename Model>
void GameVideoPlayerViewController::loadList(
    std::string_view path, std::shared_ptr<Model> GameVideoPlayerViewController::*slot)
{
    std::weak_ptr<GameVideoPlayerViewController> weak = self<GameVideoPlayerViewController>();
    const auto generation = m_generation;
    request<Model>(listUrl(path), std::nullopt, [weak, generation, slot](kit::Result<std::shared_ptr<Model>> answer) {
        auto strong = weak.lock();
        if (!strong || !strong->isCurrent(generation) || !answer || (*answer)->code != 1)
            return;
        (*strong).*slot = *answer;
        if (auto table = strong->baseTableView())
            table->reloadData();
    });
}

void GameVideoPlayerViewController::getGameYouLove()
{
    loadList(Endpoints::kYouWillLikeVideo, &GameVideoPlayerViewController::m_videoObj);
}

void GameVideoPlayerViewController::getGamePlayer()
{
    loadList(Endpoints::kNearPersonPlaySameGame, &GameVideoPlayerViewController::m_hotUserObj);
}

void GameVideoPlayerViewController::getVideoComment()
{
    loadList(Endpoints::kVideoComment, &GameVideoPlayerViewController::m_videoCommentObj);
}

// The header.

std::string GameVideoPlayerViewController::flowerText() const
{
    // Empty until a detail with a body has arrived; the author's fan count is 0 when the detail
    // has no user.
    const auto body = m_videoDetailObj ? m_videoDetailObj->body : nullptr;
    if (!body)
        return {};
    const std::int32_t fans = body->user ? body->user->fans_count : 0;
    return "  人气:" + ShownNumber::count(body->view_count) + "  鲜花:" + ShownNumber::count(body->good_count)
        + "   粉丝:" + ShownNumber::count(fans);
}

void GameVideoPlayerViewController::addGiveFlower()
{
    const double width = screenWidth();
    m_flowerBar = kit::View::create({ 0, kPlayerHeight, width, kFlowerBarHeight });
    if (auto pattern = CustomTools::getLocalImageWithName("dis_hotuser_seg_bg"))
        m_flowerBar->setBackgroundColor(kit::Color::patternImage(pattern));
    m_flowerLabel = CustomTools::allocLabelWithFrame(
        { 0, 0, width, kFlowerBarHeight }, 0, 14, flowerText(), kit::Color::white(1));
    m_flowerBar->addSubview(m_flowerLabel);
    m_flowerButton = CustomTools::allocButtonWithFrame({ width - 40, 0, 40, kFlowerBarHeight }, nullptr, nullptr,
        self<GameVideoPlayerViewController>(), &GameVideoPlayerViewController::flowerAction, "送花",
        kit::Color::white(1), 14);
    m_flowerButton->setBackgroundColor(kit::Color::rgb255(243, 60, 44));
    m_flowerBar->addSubview(m_flowerButton);
    // Below the player, whose view stays on top when it leaves full screen.
    if (m_moviePlayer && m_moviePlayer->view()->superview() == m_headerView)
        m_headerView->insertSubviewBelow(m_flowerBar, m_moviePlayer->view().get());
    else
        m_headerView->addSubview(m_flowerBar);
}

void GameVideoPlayerViewController::addAuthorView()
{
    const auto body = m_videoDetailObj ? m_videoDetailObj->body : nullptr;
    if (!body)
        return;
    const auto& author = body->user;
    m_authorView = kit::View::create({ 0, kPlayerHeight + kFlowerBarHeight, screenWidth(), kAuthorHeight });
    m_authorView->setBackgroundColor(kit::Color::white(1));

    auto head = UserHeadView::create({ 5, 10, 55, 55 });
    if (author) {
        head->setHeadImageWithUrl(author->userface);
        head->setUid(author->uid);
        head->setNickname(author->nickname);
    }
    m_authorView->addSubview(head);

    m_followButton = kit::Button::create(kit::ButtonType::Custom, { 0, 65, 70, 25 });
    m_followButton->setTitleColor(accentColor());
    m_followButton->titleLabel()->setFont(kit::Font::systemFont(14));
    m_authorView->addSubview(m_followButton);
    // 0 and 2 say that the viewer does not follow the author; every other value says he does.
    const auto rela = author ? author->rela : 0u;
    // Example: a `rela` of 1 or 3 shows "取消关注" wired to cancel; 0 or 2 shows "关注" wired to follow.
    setFollowButtonState(rela != 0 && rela != 2);

    auto nickname = CustomTools::allocLabelWithFrame(
        { 70, 10, 240, 20 }, 0, 14, author ? author->nickname.value_or(std::string {}) : std::string {}, accentColor());
    m_authorView->addSubview(nickname);
    auto title = CustomTools::allocLabelWithFrame(
        { 70, 30, 240, 20 }, 0, 12, body->title.value_or(std::string {}), kit::Color::black());
    m_authorView->addSubview(title);
    const std::string content = body->content.value_or(std::string {});
    // The description is measured within a 240 × 40 box, so its label is sized to at most two
    // lines' worth of that area.
    const auto size = CustomTools::getSizeWithText(content, { 240, 40 }, 12);
    auto description = CustomTools::allocLabelWithFrame(
        { 70, 50, size.width(), size.height() }, 0, 12, content, kit::Color::white(0.5));
    m_authorView->addSubview(description);

    if (m_moviePlayer && m_moviePlayer->view()->superview() == m_headerView)
        m_headerView->insertSubviewBelow(m_authorView, m_moviePlayer->view().get());
    else
        m_headerView->addSubview(m_authorView);
}

void GameVideoPlayerViewController::setFollowButtonState(bool followed)
{
    if (!m_followButton)
        return;
    m_followButton->setTitle(followed ? "取消关注" : "关注");
    // All earlier targets are removed first, so a tap reaches only the action that matches the
    // current title.
    m_followButton->removeTarget(nullptr, kit::ControlEvent::AllEvents);
    auto page = self<GameVideoPlayerViewController>();
    if (followed)
        m_followButton->addTarget(
            page, &GameVideoPlayerViewController::cancelFollowAction, kit::ControlEvent::TouchUpInside);
    else
        m_followButton->addTarget(page, &GameVideoPlayerViewController::followAction, kit::ControlEvent::TouchUpInside);
}

void GameVideoPlayerViewController::addNavBarCollectButton()
{
    auto up = CustomTools::getLocalImageWithName("nav_collection_up");
    kit::Size size = up ? up->size() : kit::Size { 30, 30 };
    // A new detail rebuilds the button, so the previous one is taken out of the bar before being
    // replaced.
    if (m_collectButton)
        m_collectButton->removeFromSuperview();
    m_collectButton = kit::Button::create(kit::ButtonType::Custom,
        { screenWidth() - 80 - size.width, origin_Y() + (44 - size.height) / 2, size.width, size.height });
    m_collectButton->setBackgroundImage(up);
    m_collectButton->setBackgroundImage(
        CustomTools::getLocalImageWithName("nav_collection_down"), kit::ControlState::Selected);
    const auto body = m_videoDetailObj ? m_videoDetailObj->body : nullptr;
    // The video counts as collected only when the detail's `is_collect` is exactly 1.
    setCollectButtonState(body && body->is_collect == 1);
    if (auto bar = navBarBgImgView())
        bar->addSubview(m_collectButton);
}

void GameVideoPlayerViewController::setCollectButtonState(bool collected)
{
    if (!m_collectButton)
        return;
    m_collectButton->setSelected(collected);
    // Pressing an uncollected button keeps its normal picture; a collected one shows the
    // collected picture while pressed too.
    m_collectButton->setBackgroundImage(
        CustomTools::getLocalImageWithName(collected ? "nav_collection_down" : "nav_collection_up"),
        kit::ControlState::Highlighted);
    // As with the follow button, old targets go first so that one tap runs either collect or
    // cancel, never both.
    m_collectButton->removeTarget(nullptr, kit::ControlEvent::AllEvents);
    auto page = self<GameVideoPlayerViewController>();
    if (collected)
        m_collectButton->addTarget(
            page, &GameVideoPlayerViewController::cancelCollectAction, kit::ControlEvent::TouchUpInside);
    else
        m_collectButton->addTarget(
            page, &GameVideoPlayerViewController::collectAction, kit::ControlEvent::TouchUpInside);
}

void GameVideoPlayerViewController::initSectionHeadView()
{
    const double width = screenWidth();
    m_sectionHead = kit::View::create({ 0, 0, width, kSectionHeadHeight });
    m_sectionHead->setBackgroundColor(kit::Color::white(1));
    // The titles' order must match the segment constants, since `selectedSegmentAction` stores the
    // selected index directly as `m_segmentSelectedType`.
    m_segment = TabSegmentControl::create({ "猜你喜欢", "谁在玩", "评论" });
    m_segment->setFrame({ 0, 0, width, kSectionHeadHeight });
    m_segment->setBackgroundColor(kit::Color::white(1));
    m_segment->setFont(kit::Font::systemFont(17));
    m_segment->setSelectedItemColor(accentColor());
    m_segment->setUnselectedItemColor(kit::Color::black());
    m_segment->setColorSeparator(kit::Color::white(231.0 / 255));
    m_sectionHead->addSubview(m_segment);
    // Draws a 1-point line at the top and at the bottom of the section header.
    for (double y : { 0.0, kSectionHeadHeight - 1 }) {
        auto line = kit::View::create({ 0, y, width, 1 });
        line->setBackgroundColor(kit::Color::white(219.0 / 255));
        m_sectionHead->addSubview(line);
    }
    m_segment->addTarget(self<GameVideoPlayerViewController>(), &GameVideoPlayerViewController::selectedSegmentAction,
        kit::ControlEvent::ValueChanged);
    m_segment->setSelectedSegmentIndex(kYouWillLike);
}

void GameVideoPlayerViewController::selectedSegmentAction(kit::Control& sender)
{
    auto* segment = dynamic_cast<TabSegmentControl*>(&sender);
    if (!segment)
        return;
    m_segmentSelectedType = segment->selectedSegmentIndex();
    // The comments segment shows the input field and fetches comments only if none are loaded yet.
    if (m_segmentSelectedType == kComments) {
        if (!m_videoCommentObj)
            getVideoComment();
        addInputField();
    } else {
        if (m_segmentSelectedType == kYouWillLike && !m_videoObj)
            getGameYouLove();
        if (m_segmentSelectedType == kPlayers && !m_hotUserObj)
            getGamePlayer();
        // Leaving the comments segment calls the tap handler and removes the input field, so no
        // comment input stays open over the other lists.
        tapGestureAction();
        removeInputField();
    }
    if (auto table = baseTableView())
        table->reloadData();
}

void GameVideoPlayerViewController::addToHistory()
{
    const auto body = m_videoDetailObj ? m_videoDetailObj->body : nullptr;
    if (!body)
        return;
    // Each detail that arrives with a body saves one history record, stamped with the current
    // time.
    HistoryObject record;
    record.title = body->title;
    record.vid = m_vid;
    record.videourl = m_videoUrl;
    record.imgurl = body->image;
    record.nickname = body->user ? body->user->nickname : std::nullopt;
    record.gamename = body->game;
    record.videodura = body->length;
    record.view_count = body->view_count;
    record.good_count = body->good_count;
    record.lastTime = DateTools::getCurrentDateTimeStampString();
    Zun_Application::sharedApplication().saveHistoryData(record);
}

// The table.

int GameVideoPlayerViewController::numberOfRowsInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    switch (m_segmentSelectedType) {
    case kYouWillLike:
        // The extra row is the game row at the top. Example: 5 liked videos give 6 rows.
        return static_cast<int>(playerCountOf(m_videoObj)) + 1;
    case kPlayers:
        return static_cast<int>(playerCountOf(m_hotUserObj));
    case kComments:
        return static_cast<int>(playerCountOf(m_videoCommentObj));
    default:
        return 0;
    }
}

std::optional<double> GameVideoPlayerViewController::heightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    switch (m_segmentSelectedType) {
    case kYouWillLike:
        return indexPath.row == 0 ? kGameRowHeight : VideoListCell::kRowHeight;
    case kPlayers:
        return kPlayerRowHeight;
    case kComments:
        if (const auto& comment = itemAt(m_videoCommentObj, indexPath.row))
            return PeopleListCell::getCellHeightWithItem(*comment);
        // A row whose comment is missing is given no height.
        return 0.0;
    default:
        return 0.0;
    }
}

std::optional<double> GameVideoPlayerViewController::estimatedHeightForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    (void)tableView;
    // A video may have many comments; their texts are measured as their rows come near the
    // screen. The other segments' rows are of fixed heights.
    if (m_segmentSelectedType != kComments)
        return std::nullopt;
    const auto& comment = itemAt(m_videoCommentObj, indexPath.row);
    // Rows past the end of the comment list are estimated at 0, in line with their real height.
    return comment ? PeopleListCell::estimatedCellHeightWithItem(*comment) : 0.0;
}

std::optional<double> GameVideoPlayerViewController::heightForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    // The header takes no space until a good detail has built `m_sectionHead`.
    return m_sectionHead ? kSectionHeadHeight : 0.0;
}

std::shared_ptr<kit::View> GameVideoPlayerViewController::viewForHeaderInSection(kit::TableView& tableView, int section)
{
    (void)tableView;
    (void)section;
    return m_sectionHead;
}

std::shared_ptr<kit::TableViewCell> GameVideoPlayerViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    if (m_segmentSelectedType == kYouWillLike && indexPath.row == 0) {
        auto cell = std::dynamic_pointer_cast<MyGameListCell>(tableView.dequeueReusableCellWithIdentifier(kGameCell));
        if (!cell) {
            cell = MyGameListCell::create(kit::TableViewCellStyle::Default, kGameCell);
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Gray);
            cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
        }
        // The game row is drawn even while `m_gameitem` is null, which happens before the detail
        // arrives.
        cell->updateCellWithGameItem(m_gameitem);
        return cell;
    }
    if (m_segmentSelectedType == kYouWillLike) {
        auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.dequeueReusableCellWithIdentifier(kVideoCell));
        if (!cell)
            cell = VideoListCell::create(kit::TableViewCellStyle::Default, kVideoCell);
        // Row 0 is the game, so row 3 shows the video at index 2.
        cell->updateCellInfoWithItem(itemAt(m_videoObj, indexPath.row - 1));
        return cell;
    }
    if (m_segmentSelectedType == kPlayers) {
        auto cell = std::dynamic_pointer_cast<PeopleListCell>(tableView.dequeueReusableCellWithIdentifier(kPlayerCell));
        if (!cell)
            cell = PeopleListCell::create(kit::TableViewCellStyle::Default, kPlayerCell);
        const auto& player = itemAt(m_hotUserObj, indexPath.row);
        cell->updateCellInfoWithItem(player);
        CellAccessoryTools::setAccessoryViewWithText(
            *cell, player ? player->distance.value_or(std::string {}) : std::string {}, 12);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<PeopleListCell>(tableView.dequeueReusableCellWithIdentifier(kCommentCell));
    if (!cell)
        cell = PeopleListCell::create(kit::TableViewCellStyle::Default, kCommentCell);
    cell->updateCellInfoWithItem(itemAt(m_videoCommentObj, indexPath.row));
    // The row number is passed with the reply button, so `replyComment` can find the comment it
    // belongs to.
    CellAccessoryTools::setAccessoryButtonWithTitle(*cell, "回复", self<GameVideoPlayerViewController>(),
        &GameVideoPlayerViewController::replyComment, indexPath.row, 14, accentColor());
    return cell;
}

void GameVideoPlayerViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, false);
    auto keep = self<GameVideoPlayerViewController>();
    auto cell = tableView.cellForRowAtIndexPath(indexPath);
    if (m_segmentSelectedType == kYouWillLike && indexPath.row == 0) {
        auto navigation = navigationController();
        // Without a good detail there is no game to show.
        if (!navigation || !m_gameitem)
            return;
        auto store = GameStoreViewController::create();
        store->setGame(m_gameitem);
        store->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(store, true);
    } else if (m_segmentSelectedType == kYouWillLike) {
        if (auto row = std::dynamic_pointer_cast<VideoListCell>(cell))
            row->gameVideo()->touchesEnded({}, nullptr);
    } else if (m_segmentSelectedType == kPlayers) {
        if (auto row = std::dynamic_pointer_cast<PeopleListCell>(cell))
            row->headView()->touchesEnded({}, nullptr);
    } else if (m_segmentSelectedType == kComments) {
        // Selecting a comment row acts like pressing its "回复" button.
        if (auto button = std::dynamic_pointer_cast<kit::Button>(cell ? cell->accessoryView() : nullptr))
            replyComment(*button);
    }
}

}
