/*
 * Builds one game's page: a fixed header made once in initSectionHeadView, then a single-section
 * table whose rows depend on m_gameinfoType. The segment handler sets that type, starts the
 * matching fetch when its list is still missing, and reloads. Each fetch callback checks that the
 * page is alive and still shows the same gid before it stores the list and reloads again. The mark
 * button goes through the login gate, keeps one change in flight with m_marking, and writes the
 * result into the shared game object. The detail rows rely on getHeightOfGameDes running before
 * addGameDes, because both share one label and its measured height.
 */
#include "Controller/Game/GameStoreViewController.h"

#include "Category/ImageTools.h"
#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/ShownNumber.h"
#include "Controller/Game/PlayedGames.h"
#include "Model/Game/GameDetailObject.h"
#include "Model/Game/GameItem.h"
#include "Model/Video/VideoObject.h"
#include "View/Cell/GameVideoView.h"
#include "View/Cell/VideoListCell.h"
#include "View/CustomView/GameIconView.h"
#include "View/CustomView/StarView.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TileScrollView.h"

namespace zun {

namespace {

// Separate identifiers keep the video cells and the reusable detail cells from being handed to the
// wrong kind of row.
constexpr const char* kStoreVideoCell = "Cell1";
constexpr const char* kDetailCell = "Cell2";
// 140 is the 97-point panel plus the 43-point segment strip below it.
constexpr double kStoreHeadHeight = 140;
constexpr double kPanelHeight = 97;
// The row of 377 holds a tile of 15 + 347 = 362 points, leaving 15 below it.
constexpr double kScreenshotsHeight = 377;
constexpr double kShotWidth = 196;
constexpr double kShotHeight = 347;
constexpr double kShotGap = 15;
constexpr double kFactsHeight = 100;

// A label with zero lines, 14-point type and black text unless told otherwise.
std::shared_ptr<kit::Label> label(
    kit::Rect frame, const std::string& text, float fontSize = 14, const kit::Color& color = kit::Color::black())
{
    return CustomTools::allocLabelWithFrame(frame, 0, fontSize, text, color);
}

// A screenshot's tile: the picture under a gap as high as the gap between two pictures. A
// tile taken back from another screenshot drops that one's picture before its own loads.
std::shared_ptr<kit::View> screenshotTile(const std::shared_ptr<kit::View>& reused, const std::string& address)
{
    auto tile = reused;
    std::shared_ptr<kit::ImageView> shot;
    if (tile && !tile->subviews().empty())
        shot = std::dynamic_pointer_cast<kit::ImageView>(tile->subviews().front());
    if (!shot) {
        tile = kit::View::create({ 0, 0, kShotWidth, kShotGap + kShotHeight });
        shot = kit::ImageView::create(kit::Rect { 0, kShotGap, kShotWidth, kShotHeight });
        tile->addSubview(shot);
    }
    // An empty address is passed on as empty rather than escaped, so a tile with no address shows
    // no picture.
    RemoteImage::setImageOfReusedViewWithURL(shot, address.empty() ? std::string {} : kit::percentEscapeURL(address));
    return tile;
}

}

std::shared_ptr<GameStoreViewController> GameStoreViewController::create()
{
    return kit::ViewController::make<GameStoreViewController>();
}

// The description label is made once and shared by the height measurement and the about row, so
// both see the same text.
GameStoreViewController::GameStoreViewController()
    : m_deslabel(kit::Label::create())
{
    m_deslabel->setFont(kit::Font::systemFont(14));
    m_deslabel->setTextColor(kit::Color::black());
    m_deslabel->setNumberOfLines(0);
}

std::string GameStoreViewController::gid() const
{
    // Empty when there is no game or the game has no gid; requests then go out with an empty gid.
    return m_game ? m_game->gid.value_or("") : "";
}

void GameStoreViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(m_game ? m_game->title.value_or("") : "");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    // The table must exist before the header is built, since initSectionHeadView selects a segment
    // that fetches and then reloads the table.
    addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    initSectionHeadView();
}

void GameStoreViewController::initSectionHeadView()
{
    double width = screenWidth();
    m_sectionHead = kit::View::create({ 0, 0, width, kStoreHeadHeight });
    m_sectionHead->setBackgroundColor(kit::Color::whiteColor());

    auto panel = kit::View::create({ 0, 0, width, kPanelHeight });
    panel->setBackgroundColor(kit::Color::whiteColor());
    auto icon = GameIconView::create({ 15, 15, 67, 67 });
    if (m_game)
        icon->setImageWithUrlString(m_game->image.value_or(""));
    panel->addSubview(icon);
    panel->addSubview(label({ 92, 15, 140, 20 }, m_game ? m_game->title.value_or("") : ""));
    panel->addSubview(StarView::create({ 92, 35, 125, 25 }, 3));
    // The count falls back to 0 when there is no game.
    panel->addSubview(label({ 92, 60, 140, 20 }, ShownNumber::count(m_game ? m_game->player_nums : 0) + "人在玩", 14,
        kit::Color::white(0.5)));
    // Centred in the panel: y = 97 / 2 − 15 = 33.5 for a 30-point button.
    m_markButton = kit::Button::create(kit::ButtonType::Custom, { width - 80, kPanelHeight / 2 - 15, 70, 30 });
    m_markButton->setTitleColor(kit::Color::whiteColor());
    m_markButton->titleLabel()->setFont(kit::Font::systemFont(14));
    m_markButton->setCornerRadius(5);
    m_markButton->setBackgroundColor(kit::Color::rgb255(243, 60, 44));
    m_markButton->addTarget(
        self<GameStoreViewController>(), &GameStoreViewController::addGameAction, kit::ControlEvent::TouchUpInside);
    updateMarkButtonTitle();
    panel->addSubview(m_markButton);
    m_sectionHead->addSubview(panel);

    m_segment = TabSegmentControl::create({ "精品视频", "详情" });
    m_segment->setFrame({ 0, kPanelHeight, width, 43 });
    m_segment->setBackgroundColor(kit::Color::whiteColor());
    m_segment->setColorSeparator(kit::Color::white(231.0 / 255));
    m_segment->setFont(kit::Font::systemFont(17));
    m_segment->setSelectedItemColor(kit::Color::rgb255(154, 26, 17));
    m_segment->setUnselectedItemColor(kit::Color::black());
    // The control holds only a weak reference, so its action cannot keep a closed page alive.
    std::weak_ptr<GameStoreViewController> weak = self<GameStoreViewController>();
    m_segment->addAction(
        [weak](kit::Control& sender) {
            if (auto strong = weak.lock())
                strong->selectedSegmentAction(sender);
        },
        kit::ControlEvent::ValueChanged);
    // Selecting the first segment runs the action, which asks for the hot videos.
    m_segment->setSelectedSegmentIndex(0);
    m_sectionHead->addSubview(m_segment);

    // Two one-point rules: one under the panel at y 97, and one at the header's last point, y 139.
    for (double y : { kPanelHeight, kStoreHeadHeight - 1 }) {
        auto line = kit::ImageView::create(ImageTools::imageLineWithColor(kit::Color::white(219.0 / 255)));
        line->setFrame({ 0, y, width, 1 });
        m_sectionHead->addSubview(line);
    }
    if (auto table = baseTableView())
        table->reloadData();
}

void GameStoreViewController::updateMarkButtonTitle()
{
    if (m_markButton)
        m_markButton->setTitle(m_game && m_game->is_play == 1 ? "取消在玩" : "我在玩");
}

void GameStoreViewController::selectedSegmentAction(kit::Control& sender)
{
    auto* segment = dynamic_cast<kit::SegmentedControl*>(&sender);
    // An action from anything other than a segmented control is ignored.
    if (!segment)
        return;
    m_gameinfoType = segment->selectedSegmentIndex();
    // A list that failed to arrive stays null, so choosing its segment again retries the fetch.
    if (m_gameinfoType == 0 && !m_videoObj)
        getGameVideoWithGid(gid());
    else if (m_gameinfoType == 1 && !m_gameDetailObj)
        getGameDetailWithGid(gid());
    // The reload runs even with no fetch, so the row count and cells switch to the chosen segment
    // at once.
    if (auto table = baseTableView())
        table->reloadData();
}

void GameStoreViewController::getGameVideoWithGid(const std::string& gid)
{
    std::weak_ptr<GameStoreViewController> weak = self<GameStoreViewController>();
    request<VideoObject>(Endpoints::url(Endpoints::kHotVideos, { { "gid", gid } }), std::nullopt,
        [weak, gid](kit::Result<std::shared_ptr<VideoObject>> answer) {
            auto strong = weak.lock();
            // An answer about a game this page no longer shows is dropped.
            if (!strong || !strong->showsGame(gid) || !answer || (*answer)->code != 1)
                return;
            strong->m_videoObj = *answer;
            strong->baseTableView()->reloadData();
        });
}

void GameStoreViewController::getGameDetailWithGid(const std::string& gid)
{
    std::weak_ptr<GameStoreViewController> weak = self<GameStoreViewController>();
    request<GameDetailObject>(Endpoints::url(Endpoints::kGameInfo, { { "gid", gid } }), std::nullopt,
        [weak, gid](kit::Result<std::shared_ptr<GameDetailObject>> answer) {
            auto strong = weak.lock();
            if (!strong || !strong->showsGame(gid) || !answer || (*answer)->code != 1)
                return;
            strong->m_gameDetailObj = *answer;
            strong->baseTableView()->reloadData();
        });
}

void GameStoreViewController::addGameAction()
{
    std::weak_ptr<GameStoreViewController> weak = self<GameStoreViewController>();
    checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        // A second tap before the answer would send the same change again and count the
        // game twice; the answer decides what the next tap does.
        if (!strong || !strong->m_game || strong->m_marking)
            return;
        // The game object is captured, so the answer updates the game it was sent for even if the
        // page has since moved on.
        auto game = strong->m_game;
        // Any nonzero is_play is taken as marked, and the tap unmarks it.
        auto change = game->is_play != 0 ? PlayedGames::Change::Del : PlayedGames::Change::Add;
        strong->m_marking = true;
        strong->request<BaseObject>(PlayedGames::markAddress(*game, change), std::nullopt,
            [weak, game, change](kit::Result<std::shared_ptr<BaseObject>> answer) {
                auto page = weak.lock();
                // The in-flight flag clears on every answer, failed or not, so the button works
                // again.
                if (page)
                    page->m_marking = false;
                if (!answer || (*answer)->code != 1)
                    return;
                // This writes into the shared game object, so the opener's list sees the new state
                // too.
                game->is_play = change == PlayedGames::Change::Add ? 1 : 0;
                PlayedGames::countAccepted(change);
                // The title is refreshed only when the page still shows this exact game object.
                if (page && page->m_game == game)
                    page->updateMarkButtonTitle();
            });
    });
}

int GameStoreViewController::numberOfRowsInSection(kit::TableView&, int)
{
    // The details always have three rows (screenshots, about text, facts), even before their data
    // arrives.
    if (m_gameinfoType == 1)
        return 3;
    return m_videoObj && m_videoObj->body ? static_cast<int>(m_videoObj->body->size()) : 0;
}

std::optional<double> GameStoreViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath indexPath)
{
    if (m_gameinfoType == 0)
        return VideoListCell::kRowHeight;
    const auto& body = m_gameDetailObj ? m_gameDetailObj->body : nullptr;
    switch (indexPath.row) {
    case 0:
        return kScreenshotsHeight;
    case 1:
        // Row 1's height comes from measuring the about text, which also stores the height that
        // addGameDes uses.
        return getHeightOfGameDes(body ? body->about : std::nullopt);
    default:
        return kFactsHeight;
    }
}

std::optional<double> GameStoreViewController::heightForHeaderInSection(kit::TableView&, int)
{
    return kStoreHeadHeight;
}

std::shared_ptr<kit::View> GameStoreViewController::viewForHeaderInSection(kit::TableView&, int)
{
    return m_sectionHead;
}

std::shared_ptr<kit::TableViewCell> GameStoreViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    if (m_gameinfoType == 0) {
        auto cell
            = std::dynamic_pointer_cast<VideoListCell>(tableView.dequeueReusableCellWithIdentifier(kStoreVideoCell));
        if (!cell)
            cell = VideoListCell::create(kit::TableViewCellStyle::Default, kStoreVideoCell);
        const auto& body = m_videoObj ? m_videoObj->body : std::nullopt;
        // A row past the list's end keeps whatever the reused cell showed.
        if (body && static_cast<std::size_t>(indexPath.row) < body->size())
            cell->updateCellInfoWithItem((*body)[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier(kDetailCell);
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kDetailCell);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    // The subviews are copied first because removing each child changes the cell's own list. One
    // identifier serves all three detail rows, so every cell is cleared before it is filled.
    for (const auto& child : std::vector(cell->contentView()->subviews()))
        child->removeFromSuperview();
    const auto& body = m_gameDetailObj ? m_gameDetailObj->body : nullptr;
    switch (indexPath.row) {
    case 0:
        // Before the details arrive, an empty strip is shown.
        addGamePicWithImageList(body ? body->image_list : std::nullopt, *cell->contentView());
        break;
    case 1:
        addGameDes(body ? body->about : std::nullopt, *cell->contentView());
        break;
    default:
        addGameOtherInfoOnBaseView(*cell->contentView());
        break;
    }
    return cell;
}

void GameStoreViewController::didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath)
{
    // A strong reference to the page is held for the whole call.
    auto keep = self<GameStoreViewController>();
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Detail rows do nothing when tapped.
    if (m_gameinfoType != 0)
        return;
    // Choosing the row opens the video as a tap on its thumbnail does.
    if (auto cell = std::dynamic_pointer_cast<VideoListCell>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->gameVideo()->touchesEnded({}, nullptr);
}

void GameStoreViewController::addGamePicWithImageList(
    const std::optional<std::vector<std::string>>& imageList, kit::View& baseView)
{
    // The table reloads whenever a list arrives (the videos' answer while the details show);
    // the strip stays as it is, where the person scrolled it, unless its pictures changed.
    const std::vector<std::string> noAddresses;
    const auto& wanted = imageList ? *imageList : noAddresses;
    // Equal address lists reattach the existing strip, so a reload keeps its scroll position and
    // loaded pictures.
    if (m_screenshotStrip && m_screenshotAddresses && *m_screenshotAddresses == wanted) {
        baseView.addSubview(m_screenshotStrip);
        return;
    }
    // The strip makes views (and picture loads) only for the screenshots on screen and the
    // one beside each side, however many the answer lists; the tiles read the addresses from
    // one copy of the list that they share.
    auto addresses = std::make_shared<const std::vector<std::string>>(wanted);
    std::size_t count = addresses->size();
    auto strip = kit::TileScrollView::create({ 0, 0, screenWidth(), kScreenshotsHeight });
    strip->setShowsHorizontalScrollIndicator(false);
    // The content width counts a gap before each picture and one after the last; three shots give
    // 3 × 196 + 4 × 15 = 648.
    strip->setContentSize(
        { static_cast<double>(count) * kShotWidth + static_cast<double>(count + 1) * kShotGap, kScreenshotsHeight });
    // Tiles start at x 15 and step 211, each 196 by 362 points.
    strip->setTileLayout(kShotGap, kShotWidth + kShotGap, { kShotWidth, kShotGap + kShotHeight });
    strip->setTileMaker([addresses](std::size_t index, std::shared_ptr<kit::View> reused) {
        return screenshotTile(reused, index < addresses->size() ? (*addresses)[index] : std::string {});
    });
    // The strip and its addresses are kept for the next reload's comparison.
    strip->reloadTiles(count);
    baseView.addSubview(strip);
    m_screenshotStrip = strip;
    m_screenshotAddresses = addresses;
}

double GameStoreViewController::getHeightOfGameDes(const std::optional<std::string>& about)
{
    const std::string text = about.value_or("");
    m_deslabel->setText(text);
    // Measured at 14 points against screenWidth() − 40. An empty text measures 0, so the row is 40
    // points high; text 60 points high gives a 100-point row.
    m_deslabel_height
        = text.empty() ? 0 : CustomTools::getSizeWithText(text, { screenWidth() - 40, screenHeight() }, 14).height();
    return m_deslabel_height + 40;
}

void GameStoreViewController::addGameDes(const std::optional<std::string>& about, kit::View& baseView)
{
    baseView.addSubview(label({ 10, 5, screenWidth(), 20 }, "软件介绍", 16));
    m_deslabel->setText(about.value_or(""));
    // Uses the height from the last getHeightOfGameDes call, so the row-height query must already
    // have run for this text.
    m_deslabel->setFrame({ 10, 30, screenWidth() - 20, m_deslabel_height });
    baseView.addSubview(m_deslabel);
}

void GameStoreViewController::addGameOtherInfoOnBaseView(kit::View& baseView)
{
    const auto& body = m_gameDetailObj ? m_gameDetailObj->body : nullptr;
    double width = screenWidth();
    // Before the details arrive the facts show no values of their own.
    std::string megabytes = ShownNumber::megabytes(body ? body->filesize : 0);
    std::string time = body && body->lasttime ? CustomTools::showYearMonthDayWithTimeStamp(*body->lasttime) : "";
    std::string version = body ? body->version.value_or("") : "";
    // On a 320-point screen, the left column is 180 wide from x 10, and the right column starts at
    // 190 with width 130.
    double leftWidth = width / 2 + 20;
    baseView.addSubview(label({ 10, 10, leftWidth, 20 }, "类型: 动作"));
    // With no details yet, ShownNumber::megabytes is given 0.
    baseView.addSubview(label({ 10, 40, leftWidth, 20 }, "大小: " + megabytes + "M"));
    baseView.addSubview(label({ 10, 70, leftWidth, 20 }, "时间: " + time));
    double rightX = width / 2 + 30;
    double rightWidth = width / 2 - 30;
    baseView.addSubview(label({ rightX, 10, rightWidth, 20 }, "设备: iOS"));
    baseView.addSubview(label({ rightX, 40, rightWidth, 20 }, "系统: iOS7.0及以上"));
    baseView.addSubview(label({ rightX, 70, rightWidth, 20 }, "版本: " + version));
}

}
