/*
 * Builds the games home: a navigation bar with a search box and a featured-videos toggle, a table
 * header with an ad banner and a panel of four tabbed tile strips (hot games, my games, friends'
 * games, hot users), and a list of videos two to a row. The list has two modes. In featured mode,
 * when the select button is selected, it shows class sections from m_selectedVideoObj. Otherwise
 * it shows a paged list for the game tapped in a strip. The segment handler lazily fetches each
 * strip's list, and login and game-count changes refetch the user's strips. While the search field
 * is edited, the bar's other buttons give way to a cancel button and a history overlay slides in.
 */
#include "Controller/Game/GameViewController.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/RemoteNotificationPayload.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/Zun_Application.h"
#include "Controller/BaseViewController/ScreenNavigationBar.h"
#include "Controller/Game/AdView.h"
#include "Controller/Game/AddGamesViewController.h"
#include "Controller/Game/MoreGameViewController.h"
#include "Controller/Game/SearchResultViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserItem.h"
#include "Model/Game/HotUserObject.h"
#include "Model/Video/AdvObject.h"
#include "Model/Video/SelectedVideoObject.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/BoutiqueVideoCell.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/CustomView/UserHeadView.h"
#include "View/CustomView/ZunHotGameView.h"
#include "View/CustomView/ZunHotUserView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TileScrollView.h"

#include <cmath>

namespace zun {

namespace {

// The header is the 100-point banner area and gap above a panel placed at y 110 and 132 high: 110
// + 132 = 242.
constexpr double kGameHeadHeight = 242;
constexpr double kPanelY = 110;
constexpr double kGamePanelHeight = 132;
constexpr double kStripY = 41;
constexpr double kStripHeight = 92;
// Tile i sits at x 18 + 75i, and each tile is 57 wide.
constexpr double kTileStep = 75;
constexpr double kTileX = 18;
constexpr double kTileWidth = 57;
constexpr double kSectionHeadHeight = 40;
constexpr double kTitleGapBeforeArrow = 5;
// The footer height is given as a near-zero value rather than 0.
constexpr double kNoHeight = 0.01;
constexpr const char* kGameHomeCell = "Cell";
// Caps for stretching the search box image, so it keeps its rounded ends at any width.
const kit::EdgeInsets kSearchBoxCaps { 10, 30, 10, 30 };

// Zero for a null list or one without a body.
template<class List> std::size_t countOf(const std::shared_ptr<List>& list)
{
    return list && list->body ? list->body->size() : 0;
}

std::shared_ptr<kit::Image> searchBoxImage()
{
    auto image = CustomTools::getLocalImageWithName("nav_search_bg");
    return image ? image->resizableImageWithCapInsets(kSearchBoxCaps) : nullptr;
}

}

std::shared_ptr<GameViewController> GameViewController::create()
{
    return kit::ViewController::make<GameViewController>();
}

void GameViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addNavBarLeftIcon_Zun();
    addNavBarSearch();
    addNavBarSelectButton();
    addNavBarMessageButton();
    addMessageKVO();
    // The table must exist before the header strips and the banner, which install themselves as
    // its header view.
    addTableView(TableStyle::Grouped, SeparatorStyle::None, TabBarSpace::Shown);
    addPullRefreshTableHeadView();

    // The selection mark is made once and moves from tile to tile.
    m_selectedView = kit::ImageView::create(CustomTools::getLocalImageWithName("register_icon_hotgame_select"));
    m_selectedView->setFrame({ 0, 10, m_selectedView->frame().width(), m_selectedView->frame().height() });
    auto playing = kit::ImageView::create(CustomTools::getLocalImageWithName("add_game_playing"));
    playing->setFrame({ 11, 5, playing->frame().width(), playing->frame().height() });
    m_selectedView->addSubview(playing);

    openLaunchPushUser();
    addZunHotGameView();
    auto& app = Zun_Application::sharedApplication();
    // Both observers route to refetchGameStrips, which treats the two keys differently.
    observe(app.isLoginObservable(), &GameViewController::isLoginDidChange);
    observe(app.myGamesCountObservable(), &GameViewController::myGamesCountDidChange);
    addGuideView();
    getHotUser();
    getAdv();
    getSelectedVideo();
}

void GameViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The my-games fetch waits here for the next appearance and runs once per flagged change.
    if (m_updateMyGames) {
        m_updateMyGames = false;
        getMyGames();
    }
}

void GameViewController::openLaunchPushUser()
{
    // The payload stays in the state object: it is what the app was launched with.
    const auto& payload = Zun_Application::sharedApplication().remoteNotificationInfo();
    auto uid = RemoteNotificationPayload::textOf(payload, "uid");
    auto nickname = RemoteNotificationPayload::textOf(payload, "nickname");
    auto navigation = navigationController();
    // Nothing is pushed unless the launch payload has both uid and nickname and the page is inside
    // a navigation controller.
    if (!uid || !nickname || !navigation)
        return;
    auto page = OthersInfoViewController::create();
    page->setUid(*uid);
    page->setNickname(*nickname);
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
}

void GameViewController::isLoginDidChange(bool oldValue, bool newValue)
{
    // A sign-in notice counts even when it repeats the value before.
    (void)oldValue;
    (void)newValue;
    refetchGameStrips("isLogin");
}

void GameViewController::myGamesCountDidChange(std::uint32_t oldValue, std::uint32_t newValue)
{
    // An unchanged count does nothing.
    if (newValue != oldValue)
        refetchGameStrips("myGamesCount");
}

void GameViewController::refetchGameStrips(std::string_view keyPath)
{
    if (keyPath == "myGamesCount") {
        // Fetched when the games home shows again, not while another screen is on top.
        m_updateMyGames = true;
        return;
    }
    // m_segment is null until the header panel is built.
    if (keyPath == "isLogin" && m_segment) {
        // Each setting runs the segment handler: the friends' games first, then the user's.
        m_segment->setSelectedSegmentIndex(kFriendsGames);
        // The panel ends on the my-games tab. Each setting fetches the list if it is missing and
        // the user is signed in, or drops it and empties its strip when signed out.
        m_segment->setSelectedSegmentIndex(kMyGames);
    }
}

// The bar.

void GameViewController::addNavBarSearch()
{
    auto bar = navBarBgImgView();
    double width = screenWidth();
    // 9.5 centres the 25-point box in the 44-point bar: (44 − 25) / 2.
    double y = origin_Y() + 9.5;
    // Inset 83 points on each side: x 83 and width − 166.
    m_searchViewBG = kit::ImageView::create(kit::Rect { 83, y, width - 166, 25 });
    m_searchViewBG->setImage(searchBoxImage());
    m_searchViewBG->setUserInteractionEnabled(true);
    // Five points of inset inside the box. The flexible width lets the field follow the box as the
    // editing animations resize it.
    m_inputField = kit::TextField::create({ 5, 0, width - 176, 25 });
    m_inputField->setPlaceholder("搜索游戏视频");
    m_inputField->setFont(kit::Font::systemFont(14));
    m_inputField->setReturnKeyType(kit::ReturnKeyType::Search);
    m_inputField->setAutoresizingMask(kit::View::FlexibleWidth);
    m_inputField->setRightView(kit::ImageView::create(CustomTools::getLocalImageWithName("nav_search_up")));
    m_inputField->setRightViewMode(kit::TextFieldViewMode::UnlessEditing);
    m_inputField->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
    m_inputField->setDelegate(self<GameViewController>());
    m_searchViewBG->addSubview(m_inputField);
    if (bar)
        bar->addSubview(m_searchViewBG);
}

void GameViewController::addNavBarSelectButton()
{
    auto image = CustomTools::getLocalImageWithName("dis_hotuser_select");
    // Without the image, a 30 by 30 button is used, still centred in the 44-point bar.
    kit::Size size = image ? image->size() : kit::Size { 30, 30 };
    m_selectBtn = kit::Button::create(
        kit::ButtonType::Custom, { screenWidth() - 80, origin_Y() + (44 - size.height) / 2, size.width, size.height });
    m_selectBtn->setImage(image);
    m_selectBtn->addTarget(
        self<GameViewController>(), &GameViewController::selectAction, kit::ControlEvent::TouchUpInside);
    if (auto bar = navBarBgImgView())
        bar->addSubview(m_selectBtn);
}

// The header panel.

void GameViewController::addZunHotGameView()
{
    double width = screenWidth();
    // The header and panel are made on first use and kept, and the panel's children are cleared
    // each time, so a repeated call rebuilds the segment and strips.
    if (!m_headView) {
        m_headView = kit::View::create({ 0, 0, width, kGameHeadHeight });
        m_headView->setBackgroundColor(kit::Color::clear());
        baseTableView()->setTableHeaderView(m_headView);
    }
    if (!m_zunHotGamebg) {
        m_zunHotGamebg = kit::View::create({ 0, kPanelY, width, kGamePanelHeight });
        m_zunHotGamebg->setBackgroundColor(kit::Color::whiteColor());
        m_headView->addSubview(m_zunHotGamebg);
    }
    for (auto subview : std::vector(m_zunHotGamebg->subviews()))
        subview->removeFromSuperview();

    // The segment's index is used directly as the strip number, so the titles must stay in the
    // order of kHotGames through kHotUsers.
    m_segment = TabSegmentControl::create({ "热门游戏", "我的游戏", "好友在玩", "红人榜" });
    m_segment->setFrame({ 5, 0, width - 10, 40 });
    m_segment->setBackgroundColor(kit::Color::clear());
    m_segment->setFont(kit::Font::systemFont(14));
    m_segment->setSelectedItemColor(kit::Color::black());
    m_segment->setUnselectedItemColor(kit::Color::black());
    m_segment->setImgSelected(ImageTools::imageWithColor(kit::Color::white(231.0 / 255), { 40, 40 }));
    m_segment->addTarget(
        self<GameViewController>(), &GameViewController::selectedSegmentAction, kit::ControlEvent::ValueChanged);
    m_zunHotGamebg->addSubview(m_segment);

    for (std::int32_t number = kHotGames; number <= kHotUsers; ++number) {
        // All four strips share one frame; the handler brings the chosen one to the front.
        auto strip = kit::TileScrollView::create({ 0, kStripY, width, kStripHeight });
        strip->setBackgroundColor(kit::Color::whiteColor());
        strip->setShowsHorizontalScrollIndicator(false);
        // Tiles are made only for the games or users on screen and next to it.
        strip->setTileLayout(kTileX, kTileStep, { kTileWidth, kStripHeight });
        // The strip number is captured by value, so each strip's maker fills it from its own list.
        strip->setTileMaker(kit::TileKeeper::makerFor(self<GameViewController>(),
            [number](GameViewController& me, std::size_t index, std::shared_ptr<kit::View> reused) {
                return number == kHotUsers ? me.hotUserTile(index, std::move(reused))
                                           : me.gameTile(number, index, std::move(reused));
            }));
        m_strips[number] = strip;
        m_zunHotGamebg->addSubview(strip);
        if (number == kMyGames)
            addMyGameView(); // the "+" shows before any answer
    }
    // Choosing hot games runs the handler, which fetches that list and raises its strip.
    m_segment->setSelectedSegmentIndex(kHotGames);

    // Added after the strips, so the rule under the segment stays on top.
    auto line = kit::View::create({ 5, 40, width - 10, 1 });
    line->setBackgroundColor(kit::Color::white(241.0 / 255));
    m_zunHotGamebg->addSubview(line);
}

std::shared_ptr<kit::TileScrollView> GameViewController::strip(std::int32_t number) const
{
    // Null for any number outside the four strips, so m_strips is never indexed out of range.
    return number >= kHotGames && number <= kHotUsers ? m_strips[number] : nullptr;
}

// Returns a reference, so callers can store or drop the list in place. Any number other than
// friends or my games, including hot users, maps to the hot games.
std::shared_ptr<HotGameObject>& GameViewController::gamesOf(std::int32_t number)
{
    if (number == kFriendsGames)
        return m_friendsGameObj;
    if (number == kMyGames)
        return m_myGameObj;
    return m_hotGameObj;
}

void GameViewController::fillGameStrip(std::int32_t number)
{
    auto scroll = strip(number);
    if (!scroll)
        return;
    // The "+" button is taken off this strip first so it is never counted or shown twice; a button
    // on another strip stays where it is.
    if (m_addGameButton && m_addGameButton->superview().get() == scroll.get())
        m_addGameButton->removeFromSuperview();
    std::size_t count = countOf(gamesOf(number));
    // The "+" takes the slot after the last game. With 4 games, the content is 75 × 4 + 18 = 318,
    // the button sits at x 318 and the width grows to 393.
    double contentWidth = kTileStep * static_cast<double>(count) + kTileX;
    if (number == kMyGames) {
        if (!m_addGameButton) {
            m_addGameButton = kit::Button::create(kit::ButtonType::Custom, { 0, 10, kTileWidth, kTileWidth });
            m_addGameButton->setBackgroundImage(CustomTools::getLocalImageWithName("register_icon_hotgame_select"));
            auto plus = kit::ImageView::create(CustomTools::getLocalImageWithName("dis_icon_addfriends"));
            plus->setUserInteractionEnabled(false);
            plus->setCenter({ kTileWidth / 2, kTileWidth / 2 });
            m_addGameButton->addSubview(plus);
            m_addGameButton->addTarget(
                self<GameViewController>(), &GameViewController::addAction, kit::ControlEvent::TouchUpInside);
        }
        m_addGameButton->setFrame({ contentWidth, 10, kTileWidth, kTileWidth });
        scroll->addSubview(m_addGameButton);
        contentWidth += kTileStep;
    }
    scroll->setContentSize({ contentWidth, kStripHeight });
    // A refill scrolls back to the start.
    scroll->setContentOffset({ 0, 0 });
    scroll->reloadTiles(count);
}

std::shared_ptr<kit::View> GameViewController::gameTile(
    std::int32_t number, std::size_t index, std::shared_ptr<kit::View> reused)
{
    auto tile = std::dynamic_pointer_cast<ZunHotGameView>(reused);
    if (tile) {
        // A reused tile starts as a new one would, without the mark a touch put on it.
        tile->setIsSelected(false);
        // New tiles get the tap recognizer once; reused tiles already carry it.
        tile->removeSelectedView();
    } else {
        tile = ZunHotGameView::create({ 0, 0, kTileWidth, kStripHeight });
        tile->addGestureRecognizer(
            kit::TapGestureRecognizer::create(self<GameViewController>(), &GameViewController::gameTapAction));
    }
    const auto& games = gamesOf(number);
    const auto& game = index < countOf(games) ? (*games->body)[index] : nullptr;
    tile->gameName()->setText(game ? game->title.value_or("") : "");
    tile->setGameThumb(game ? game->image.value_or("") : "");
    // The tag carries the game's index, which gameTapAction reads back.
    tile->setTag(static_cast<int>(index));
    // The mark of the chosen game goes with its game, not with the tile that showed it.
    if (m_selectedType == number && m_selectedIndex == static_cast<int>(index))
        tile->addSubview(m_selectedView);
    else if (m_selectedView && m_selectedView->superview().get() == tile.get())
        m_selectedView->removeFromSuperview();
    return tile;
}

std::shared_ptr<kit::View> GameViewController::hotUserTile(std::size_t index, std::shared_ptr<kit::View> reused)
{
    auto tile = std::dynamic_pointer_cast<ZunHotUserView>(reused);
    if (!tile)
        tile = ZunHotUserView::create({ 0, 0, kTileWidth, kStripHeight });
    // An index past the list shows an empty tile, with no uid or nickname on its head.
    const auto& user = index < countOf(m_hotUserObj) ? (*m_hotUserObj->body)[index] : nullptr;
    tile->setHotUserWithItem(user);
    // With the user's id and nickname the head opens that user's page.
    tile->headView()->setUid(user ? user->uid : std::nullopt);
    tile->headView()->setNickname(user ? user->nickname : std::nullopt);
    return tile;
}

void GameViewController::addHotGameView()
{
    fillGameStrip(kHotGames);
}

void GameViewController::addMyGameView()
{
    fillGameStrip(kMyGames);
}

void GameViewController::addFriendsGameView()
{
    fillGameStrip(kFriendsGames);
}

void GameViewController::addHotUserView()
{
    auto scroll = strip(kHotUsers);
    if (!scroll)
        return;
    std::size_t count = countOf(m_hotUserObj);
    scroll->setContentSize({ kTileStep * static_cast<double>(count) + kTileX, kStripHeight });
    scroll->setContentOffset({ 0, 0 });
    scroll->reloadTiles(count);
}

void GameViewController::selectedSegmentAction(kit::Control& sender)
{
    auto segment = dynamic_cast<kit::SegmentedControl*>(&sender);
    if (!segment)
        return;
    std::int32_t index = segment->selectedSegmentIndex();
    bool signedIn = Zun_Application::sharedApplication().isLogin();
    switch (index) {
    case kHotGames:
        if (!m_hotGameObj)
            getHotGames();
        break;
    case kMyGames:
    case kFriendsGames: {
        auto& games = gamesOf(index);
        // Signed in with no list, it fetches. Signed out with a list, it drops the list and
        // refills the strip, leaving my games with only the "+".
        if (!games && signedIn) {
            requestGames(index);
        } else if (games && !signedIn) {
            games.reset();
            fillGameStrip(index);
        }
        break;
    }
    case kHotUsers:
        if (!m_hotUserObj)
            getHotUser();
        break;
    default:
        // An unknown index returns before any strip is raised.
        return;
    }
    m_zunHotGamebg->bringSubviewToFront(m_strips[index].get());
}

void GameViewController::gameTapAction(kit::GestureRecognizer& recognizer)
{
    auto tile = recognizer.view();
    if (!tile || !m_segment)
        return;
    std::int32_t shown = m_segment->selectedSegmentIndex();
    // Tapping the game that is already chosen, in the same strip, does nothing.
    if (tile->tag() == m_selectedIndex && m_selectedType == shown)
        return;
    m_selectedType = shown;
    m_selectedIndex = tile->tag();
    m_selectedView->removeFromSuperview();
    tile->addSubview(m_selectedView);
    const auto& games = gamesOf(m_selectedType);
    auto index = static_cast<std::size_t>(m_selectedIndex);
    // The mark moves even when the tag points past the list or at a null game, but no videos are
    // asked for.
    if (index >= countOf(games) || !(*games->body)[index])
        return;
    showVideosOfGame((*games->body)[index]->gid.value_or(""));
}

void GameViewController::addAction()
{
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        auto navigation = strong ? strong->navigationController() : nullptr;
        if (!navigation)
            return;
        auto chooser = AddGamesViewController::create();
        chooser->setHidesBottomBarWhenPushed(true);
        // The chooser is pushed only after the login gate has run the block and the page still has
        // a navigation controller.
        navigation->pushViewController(chooser, true);
    });
}

void GameViewController::initAdv(const std::vector<std::shared_ptr<AdvItem>>& list)
{
    // The banner answer can arrive in any order relative to the header panel, so the header is
    // made here too if it is missing.
    if (!m_headView) {
        m_headView = kit::View::create({ 0, 0, screenWidth(), kGameHeadHeight });
        m_headView->setBackgroundColor(kit::Color::clear());
        baseTableView()->setTableHeaderView(m_headView);
    }
    // An empty list makes no banner, so a later answer with ads can still make one. Once made,
    // refreshes never replace it.
    if (list.empty() || m_ad)
        return; // the banner is filled once
    m_ad = AdView::create({ 0, 0, screenWidth(), 100 });
    m_ad->setOwner(self<GameViewController>());
    m_headView->addSubview(m_ad);
    m_ad->setAdViewContentWithArray(list);
}

// The requests of the header.

void GameViewController::requestGames(std::int32_t number)
{
    // The uid is empty when there is no user id.
    const auto uid = Zun_Application::sharedApplication().userid().value_or("");
    std::string url;
    if (number == kMyGames)
        url = Endpoints::url(Endpoints::kUserPlayGames, { { "uid", uid }, { "limit", "999" } });
    else if (number == kFriendsGames)
        url = Endpoints::url(Endpoints::kFriendGames, { { "uid", uid } });
    else
        url = Endpoints::url(Endpoints::kHotGames);
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    request<HotGameObject>(url, std::nullopt, [weak, number](kit::Result<std::shared_ptr<HotGameObject>> answer) {
        auto strong = weak.lock();
        if (!strong || !answer || (*answer)->code != 1)
            return;
        // The answer is stored by strip number, so a late answer still lands in the strip it was
        // asked for.
        strong->gamesOf(number) = *answer;
        strong->fillGameStrip(number);
    });
}

void GameViewController::getHotGames()
{
    requestGames(kHotGames);
}

void GameViewController::getMyGames()
{
    requestGames(kMyGames);
}

void GameViewController::getFriendsGames()
{
    requestGames(kFriendsGames);
}

void GameViewController::getHotUser()
{
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    request<HotUserObject>(Endpoints::url(Endpoints::kHomeRanking), std::nullopt,
        [weak](kit::Result<std::shared_ptr<HotUserObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !answer || (*answer)->code != 1)
                return;
            strong->m_hotUserObj = *answer;
            strong->addHotUserView();
        });
}

void GameViewController::getAdv()
{
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    request<AdvObject>(Endpoints::url(Endpoints::kAdvertisements), std::nullopt,
        [weak](kit::Result<std::shared_ptr<AdvObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !answer || (*answer)->code != 1)
                return;
            strong->m_advObj = *answer;
            // A missing body is passed as an empty list, which makes no banner.
            strong->initAdv(strong->m_advObj->body.value_or(std::vector<std::shared_ptr<AdvItem>> {}));
        });
}

// The list.

bool GameViewController::featuredMode() const
{
    // Featured mode is simply the select button's selected state.
    return m_selectBtn && m_selectBtn->isSelected();
}

std::int32_t GameViewController::currentPage() const
{
    return pagedTable() ? pagedTable()->currentPage().number : 0;
}

void GameViewController::getSelectedVideo()
{
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    request<SelectedVideoObject>(Endpoints::url(Endpoints::kClassByOrder), std::nullopt,
        [weak](kit::Result<std::shared_ptr<SelectedVideoObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !answer || (*answer)->code != 1)
                return;
            strong->m_selectedVideoObj = *answer;
            // Every accepted answer switches the list into featured mode.
            strong->m_selectBtn->setSelected(true);
            strong->baseTableView()->reloadData();
        });
}

void GameViewController::getBoutiqueVideo()
{
    // The page is tagged with the game and the list's generation: a page of a game no
    // longer shown, or asked before a refresh, is dropped when it arrives.
    auto page = pagedTable()->currentPage();
    auto gid = m_currentGid;
    auto url = Endpoints::url(Endpoints::kHotVideos,
        { { "gid", gid.value_or("") }, { "page", std::to_string(page.number) },
            { "limit", std::to_string(kPageSize) } });
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    request<VideoObject>(url, std::nullopt, [weak, page, gid](kit::Result<std::shared_ptr<VideoObject>> answer) {
        auto strong = weak.lock();
        if (!strong || strong->m_currentGid != gid)
            return;
        // A failed answer is still reported to the paged table as a page of 0 items.
        std::shared_ptr<VideoObject> videos = answer ? *answer : nullptr;
        strong->pagedTable()->didLoadPage(page, countOf(videos), [weak, page, videos] {
            if (auto screen = weak.lock())
                screen->keepBoutiquePage(page, videos);
        });
    });
}

void GameViewController::keepBoutiquePage(PagedTable::Page page, const std::shared_ptr<VideoObject>& videos)
{
    // Pages that failed or have a code other than 1 are not kept.
    if (!videos || videos->code != 1)
        return;
    // The page is handed to PageSequence::keep along with its number.
    PageSequence::keep(m_videoObj, videos, page.number);
    baseTableView()->reloadData();
}

void GameViewController::showVideosOfGame(const std::string& gid)
{
    // Leaves featured mode and restarts paging at the first page for this gid.
    m_selectBtn->setSelected(false);
    m_currentGid = gid;
    (void)pagedTable()->firstPage();
    getBoutiqueVideo();
}

void GameViewController::selectAction()
{
    if (featuredMode())
        return;
    m_selectBtn->setSelected(true);
    // Index −1 matches no tile, so no strip shows the mark after a rebuild.
    m_selectedIndex = -1;
    m_selectedView->removeFromSuperview();
    // Cached featured sections are reused; only a missing list is fetched.
    if (m_selectedVideoObj)
        baseTableView()->reloadData();
    else
        getSelectedVideo();
}

// A pull refresh restarts paging and refetches the banner, the list for the current mode and three
// game strips. The hot users are not refetched.
void GameViewController::reloadData()
{
    (void)pagedTable()->firstPage();
    getAdv();
    if (featuredMode())
        getSelectedVideo();
    else
        getBoutiqueVideo();
    getHotGames();
    getMyGames();
    getFriendsGames();
}

void GameViewController::loadmoreData()
{
    // Featured mode has no further pages.
    if (featuredMode())
        return;
    (void)pagedTable()->nextPage();
    getBoutiqueVideo();
}

void GameViewController::moreGameVideoAction(kit::GestureRecognizer& recognizer)
{
    auto head = recognizer.view();
    // The head's tag is its section index; a tag outside the featured list is ignored.
    if (!head || head->tag() < 0 || static_cast<std::size_t>(head->tag()) >= countOf(m_selectedVideoObj))
        return;
    const auto& item = (*m_selectedVideoObj->body)[static_cast<std::size_t>(head->tag())];
    auto navigation = navigationController();
    if (!item || !navigation)
        return;
    auto more = MoreGameViewController::create();
    more->setClass_id(item->class_id);
    more->setClass_name(item->class_name);
    more->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(more, true);
}

std::shared_ptr<kit::View> GameViewController::getSectionViewWithTitle(const std::string& title, int section)
{
    double width = screenWidth();
    auto head = kit::View::create({ 0, 0, width, kSectionHeadHeight });
    head->setTag(section);
    head->setBackgroundColor(kit::Color::clear());
    // The white band runs the whole width; the title on it ends before the arrow of a class
    // head, so that a long class name ends in its ellipsis instead of under the arrow.
    auto band = kit::View::create({ 0, 10, width, 30 });
    band->setBackgroundColor(kit::Color::whiteColor());
    band->setUserInteractionEnabled(false);
    head->addSubview(band);
    double arrowX = width - 20;
    auto label = kit::Label::create({ 0, 10, section >= 0 ? arrowX - kTitleGapBeforeArrow : width, 30 });
    label->setTextAlignment(kit::TextAlignment::Left);
    label->setFont(kit::Font::systemFont(17));
    // The leading space keeps the text off the left edge.
    label->setText(" " + title);
    label->setTextColor(kit::Color::rgb255(154, 26, 17));
    label->setBackgroundColor(kit::Color::whiteColor());
    head->addSubview(label);
    if (section >= 0) {
        auto arrow = kit::ImageView::create(CustomTools::getLocalImageWithName("accessory"));
        arrow->setCenter({ arrowX + arrow->frame().width() / 2, kSectionHeadHeight / 2 });
        head->addSubview(arrow);
        head->addGestureRecognizer(
            kit::TapGestureRecognizer::create(self<GameViewController>(), &GameViewController::moreGameVideoAction));
    }
    return head;
}

std::shared_ptr<VideoItem> GameViewController::videoAt(int section, std::size_t index) const
{
    // In featured mode, each section reads its own class's list; otherwise the single section
    // reads the paged list.
    const std::vector<std::shared_ptr<VideoItem>>* list = nullptr;
    if (featuredMode()) {
        if (section >= 0 && static_cast<std::size_t>(section) < countOf(m_selectedVideoObj)) {
            const auto& item = (*m_selectedVideoObj->body)[static_cast<std::size_t>(section)];
            if (item && item->list)
                list = &*item->list;
        }
    } else if (m_videoObj && m_videoObj->body) {
        list = &*m_videoObj->body;
    }
    return list && index < list->size() ? (*list)[index] : nullptr;
}

int GameViewController::numberOfSectionsInTableView(kit::TableView&)
{
    return featuredMode() ? static_cast<int>(countOf(m_selectedVideoObj)) : 1;
}

int GameViewController::numberOfRowsInSection(kit::TableView&, int section)
{
    std::size_t count = 0;
    if (featuredMode()) {
        if (section >= 0 && static_cast<std::size_t>(section) < countOf(m_selectedVideoObj)) {
            const auto& item = (*m_selectedVideoObj->body)[static_cast<std::size_t>(section)];
            count = item && item->list ? item->list->size() : 0;
        }
    } else {
        count = countOf(m_videoObj);
    }
    // Two videos per row, rounded up: 5 videos give 3 rows, and the last row's right side is
    // empty.
    return static_cast<int>((count + 1) / 2);
}

std::optional<double> GameViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath)
{
    // A half-width card with a 16:9 picture plus 63 points; on 320 points, 150 × 9 / 16 + 63 =
    // 147.375.
    return (screenWidth() - 20) / 2 * 9 / 16 + 63;
}

std::optional<double> GameViewController::heightForHeaderInSection(kit::TableView&, int)
{
    return kSectionHeadHeight;
}

std::optional<double> GameViewController::heightForFooterInSection(kit::TableView&, int)
{
    return kNoHeight;
}

std::shared_ptr<kit::View> GameViewController::viewForHeaderInSection(kit::TableView&, int section)
{
    if (featuredMode()) {
        if (section < 0 || static_cast<std::size_t>(section) >= countOf(m_selectedVideoObj))
            return nullptr;
        const auto& item = (*m_selectedVideoObj->body)[static_cast<std::size_t>(section)];
        return getSectionViewWithTitle(item ? item->class_name.value_or("") : "", section);
    }
    // The plain list gets its head only once it has videos.
    return countOf(m_videoObj) > 0 ? getSectionViewWithTitle("精品视频", -1) : nullptr;
}

std::shared_ptr<kit::View> GameViewController::viewForFooterInSection(kit::TableView&, int)
{
    return nullptr;
}

std::shared_ptr<kit::TableViewCell> GameViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    auto cell
        = std::dynamic_pointer_cast<BoutiqueVideoCell>(tableView.dequeueReusableCellWithIdentifier(kGameHomeCell));
    if (!cell) {
        cell = BoutiqueVideoCell::create(kit::TableViewCellStyle::Default, kGameHomeCell);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    auto row = static_cast<std::size_t>(indexPath.row);
    // Row r shows videos 2r and 2r + 1; a missing right video is passed as null.
    cell->setLeftData(videoAt(indexPath.section, 2 * row));
    cell->setRightData(videoAt(indexPath.section, 2 * row + 1));
    return cell;
}

// The search entry.

void GameViewController::setSearchBoxFrame(double x, double width)
{
    auto frame = m_searchViewBG->frame();
    m_searchViewBG->setFrame({ x, frame.y(), width, frame.height() });
    // The image is set again after the frame changes.
    m_searchViewBG->setImage(searchBoxImage());
}

void GameViewController::textFieldDidBeginEditing(kit::TextField&)
{
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    kit::Animation::animateWithDuration(0.2, [weak] {
        if (auto strong = weak.lock())
            strong->setSearchBoxFrame(10, screenWidth() - 60);
    });
    addCancelButton();
    addSearchHistoryView();
}

bool GameViewController::textFieldShouldReturn(kit::TextField& textField)
{
    std::string text = textField.text();
    // An empty query is refused and does not end editing.
    if (text.empty())
        return false;
    if (m_searchView)
        m_searchView->searchViewDidSearch(text);
    beginSearchWithText(text);
    return true;
}

void GameViewController::addCancelButton()
{
    auto bar = navBarBgImgView();
    if (!bar)
        return;
    // Every button in the bar is hidden, including an existing cancel button, which is then shown
    // again below.
    for (const auto& subview : bar->subviews())
        if (std::dynamic_pointer_cast<kit::Button>(subview))
            subview->setHidden(true);
    if (!m_cancel) {
        auto box = m_searchViewBG->frame();
        m_cancel = kit::Button::create(kit::ButtonType::Custom, { screenWidth() - 40, box.y(), 36, box.height() });
        m_cancel->setTitle("取消");
        m_cancel->setTitleColor(kit::Color::whiteColor());
        m_cancel->titleLabel()->setFont(kit::Font::systemFont(14));
        m_cancel->setCornerRadius(5);
        m_cancel->setBackgroundColor(kit::Color::white(0.5));
        m_cancel->addTarget(
            self<GameViewController>(), &GameViewController::cancelSearch, kit::ControlEvent::TouchUpInside);
        bar->addSubview(m_cancel);
    }
    m_cancel->setHidden(false);
}

void GameViewController::removeCancelButton()
{
    // The cancel button is destroyed rather than hidden, and every button in the bar comes back,
    // the cancel's own frame included.
    if (m_cancel)
        m_cancel->removeFromSuperview();
    m_cancel.reset();
    if (auto bar = navBarBgImgView())
        for (const auto& subview : bar->subviews())
            if (std::dynamic_pointer_cast<kit::Button>(subview))
                subview->setHidden(false);
}

void GameViewController::addSearchHistoryView()
{
    double width = screenWidth();
    double height = screenHeight();
    if (!m_searchView) {
        // Made below the screen at y = height, then slid in just under the bar. The hot games are
        // copied in once, when the overlay is made.
        m_searchView = GameVideoSearchView::create({ 0, height, width, height - 64 });
        m_searchView->setDelegate(std::static_pointer_cast<GameVideoSearchDelegate>(self<GameViewController>()));
        m_searchView->observeTextField(m_inputField);
        m_searchView->setHotGames(
            m_hotGameObj && m_hotGameObj->body ? *m_hotGameObj->body : std::vector<std::shared_ptr<GameItem>> {});
        m_searchView->tableView()->reloadData();
    }
    m_searchView->slideInOnView(*view(), origin_Y() + 44);
}

void GameViewController::removeSearchHistoryView()
{
    if (!m_searchView)
        return;
    // The box goes as it starts to slide away; the next edit makes a new one.
    m_searchView->slideOut();
    // Dropping the member leaves the sliding-out overlay to whoever still holds it.
    m_searchView.reset();
}

void GameViewController::cancelSearch()
{
    removeCancelButton();
    // Held locally, because removeSearchHistoryView drops the member but the overlay must still be
    // told the text was cleared.
    auto overlay = m_searchView;
    removeSearchHistoryView();
    m_inputField->resignFirstResponder();
    m_inputField->setText("");
    if (overlay)
        overlay->searchViewTextDidChange(m_inputField->text());
    std::weak_ptr<GameViewController> weak = self<GameViewController>();
    kit::Animation::animateWithDuration(0.2, [weak] {
        if (auto strong = weak.lock())
            strong->setSearchBoxFrame(83, screenWidth() - 166);
    });
}

void GameViewController::beginSearchWithText(const std::string& text)
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The results page searches game videos for the typed text.
    auto results = SearchResultViewController::create();
    results->setSearchType(SearchResultViewController::kGameVideos);
    results->setKeywords(text);
    results->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(results, true);
}

}
