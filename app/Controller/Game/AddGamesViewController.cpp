/*
 * Builds the game chooser's table once the hot-games answer arrives and routes its taps by mode.
 * getHotGame leads to buildTable, which adds the table and search bar once. cellForRowAtIndexPath
 * rebuilds the letter grid or the hot-games panel on each call, and hotGameTile fills the panel's
 * grid tiles. In mode 0 a tile's switch goes to updateMyGame, and a refusal goes to revertMark,
 * which finds the tile through the weakly held grid. In mode 1 gameTapAction writes the game into
 * the record of the screen below and pops back to it. Letters, the search key and picks in the
 * search box all end in beginSearchWithText.
 */
#include "Controller/Game/AddGamesViewController.h"

#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/ScreenMetrics.h"
#include "Common/Zun_Application.h"
#include "Controller/Game/GameChoiceReceiver.h"
#include "Controller/Game/MyGamesViewController.h"
#include "Controller/Game/PlayedGames.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Record/RecordObject.h"
#include "View/CustomView/ZunHotGameView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TileGridView.h"

#include <cmath>

namespace zun {

namespace {

// Both sections share this one identifier, which is why a dequeued row is emptied before it is
// filled.
constexpr const char* kAddGamesCell = "Cell";
constexpr const char* kPlaceholder = "搜索游戏名称";
// 26 letters at 6 a line make 5 lines; the last starts at 4 × 50 + 10 = 210 and ends at 250,
// inside 260.
constexpr double kLetterGridHeight = 260;
constexpr double kLetterSize = 40;
constexpr int kLettersPerLine = 6;
constexpr double kTileHeight = 92;
constexpr double kPanelHeadHeight = 40;

}

std::shared_ptr<AddGamesViewController> AddGamesViewController::create()
{
    return kit::ViewController::make<AddGamesViewController>();
}

AddGamesViewController::AddGamesViewController()
{
    // Builds the 26 one-letter strings "A" to "Z", which become the button titles.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        m_alphabet.emplace_back(1, letter);
}

void AddGamesViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The title is chosen here, so the mode must be set before the view loads.
    setNavigationBarTitle(m_sourceType == 1 ? "选择游戏" : "关注更多游戏");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    getHotGame();
}

void AddGamesViewController::getHotGame()
{
    std::weak_ptr<AddGamesViewController> weak = self<AddGamesViewController>();
    const auto& userid = Zun_Application::sharedApplication().userid();
    // With nobody signed in, an empty uid is sent.
    request<HotGameObject>(Endpoints::url(Endpoints::kDyncHotGames, { { "uid", userid.value_or("") } }), std::nullopt,
        [weak](kit::Result<std::shared_ptr<HotGameObject>> answer) {
            auto strong = weak.lock();
            if (!strong)
                return;
            // The answer is kept whatever its code; only an accepted one shows anything.
            strong->m_hotGameObj = answer ? *answer : nullptr;
            // Every accepted answer calls buildTable, which makes the table and search bar only
            // the first time and reloads afterwards.
            if (strong->m_hotGameObj && strong->m_hotGameObj->code == 1)
                strong->buildTable();
        });
}

void AddGamesViewController::buildTable()
{
    if (!baseTableView())
        addTableView(TableStyle::Plain, SeparatorStyle::SingleLine, TabBarSpace::Hidden);
    if (!m_searchBar) {
        m_searchBar = kit::SearchBar::create();
        m_searchBar->sizeToFit();
        m_searchBar->setPlaceholder(kPlaceholder);
        m_searchBar->setDelegate(std::static_pointer_cast<kit::SearchBarDelegate>(self<AddGamesViewController>()));
        baseTableView()->setTableHeaderView(m_searchBar);
    }
    baseTableView()->reloadData();
}

std::size_t AddGamesViewController::gameCount() const
{
    return m_hotGameObj && m_hotGameObj->body ? m_hotGameObj->body->size() : 0;
}

std::vector<std::shared_ptr<ZunHotGameView>> AddGamesViewController::gameTiles() const
{
    std::vector<std::shared_ptr<ZunHotGameView>> tiles;
    auto grid = m_grid.lock();
    if (!grid)
        return tiles;
    for (std::size_t index : grid->indexesOfMadeTiles())
        if (auto tile = std::dynamic_pointer_cast<ZunHotGameView>(grid->tileAtIndex(index)))
            tiles.push_back(std::move(tile));
    return tiles;
}

double AddGamesViewController::getHeightOfZunHotGameView() const
{
    // Rows of three, rounded up: 7 games give ceil(7/3) = 3 rows, so 3 × 92 + 40 = 316.
    return std::ceil(static_cast<double>(gameCount()) / 3) * kTileHeight + kPanelHeadHeight;
}

int AddGamesViewController::numberOfSectionsInTableView(kit::TableView&)
{
    // The hot-games section exists only while games are held, so its row is never asked for when
    // there are none.
    return gameCount() > 0 ? 2 : 1;
}

int AddGamesViewController::numberOfRowsInSection(kit::TableView&, int)
{
    return 1;
}

std::optional<double> AddGamesViewController::heightForRowAtIndexPath(kit::TableView&, kit::IndexPath indexPath)
{
    return indexPath.section == 0 ? kLetterGridHeight : getHeightOfZunHotGameView();
}

std::optional<double> AddGamesViewController::heightForHeaderInSection(kit::TableView&, int section)
{
    // A 10-point gap separates the hot games from the letters; the letter grid has no header.
    return section == 0 ? 0 : 10;
}

std::shared_ptr<kit::TableViewCell> AddGamesViewController::cellForRowAtIndexPath(
    kit::TableView& tableView, kit::IndexPath indexPath)
{
    // The children are removed while walking a copy of the subview list, because removing a child
    // changes the list being walked.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kAddGamesCell);
    if (!cell) {
        cell = kit::TableViewCell::create(kit::TableViewCellStyle::Default, kAddGamesCell);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    // The row is built afresh each time the table asks for it, so a reused row never keeps
    // the other section's content.
    for (const auto& child : std::vector(cell->contentView()->subviews()))
        child->removeFromSuperview();
    if (indexPath.section == 0)
        addGamesTypeView(*cell->contentView());
    else
        addZunHotGameView(*cell->contentView());
    return cell;
}

void AddGamesViewController::addGamesTypeView(kit::View& baseView)
{
    double width = screenWidth();
    auto grid = kit::View::create({ 0, 0, width, kLetterGridHeight });
    auto me = self<AddGamesViewController>();
    // Spreads six 40-point buttons across the width: at 320 the step is 60 / 5 + 40 = 52, so the
    // sixth starts at 270 and ends at 310.
    double step = (width - 260) / 5 + kLetterSize;
    for (std::size_t i = 0; i < m_alphabet.size(); ++i) {
        double x = step * static_cast<double>(i % kLettersPerLine) + 10;
        double y = 50.0 * static_cast<double>(i / kLettersPerLine) + 10;
        // The button's title is its letter, which gamesTypeAction reads back to search.
        grid->addSubview(CustomTools::allocButtonWithFrame({ x, y, kLetterSize, kLetterSize },
            CustomTools::getLocalImageWithName("game_add_up"), CustomTools::getLocalImageWithName("game_add_down"), me,
            &AddGamesViewController::gamesTypeAction, m_alphabet[i], kit::Color::black(), 20));
    }
    baseView.addSubview(grid);
}

void AddGamesViewController::addZunHotGameView(kit::View& baseView)
{
    double width = screenWidth();
    std::size_t count = gameCount();
    // The panel is as tall as the row height, so it fills the row.
    auto panel = kit::View::create({ 0, 0, width, getHeightOfZunHotGameView() });
    panel->addSubview(CustomTools::allocLabelWithFrame(
        { 10, 0, width - 10, kPanelHeadHeight }, 0, 20, "祖诺热门游戏", kit::Color::rgb255(153, 29, 17)));
    auto line = kit::View::create({ 5, kPanelHeadHeight, width - 10, 1 });
    line->setBackgroundColor(kit::Color::white(241.0 / 255));
    panel->addSubview(line);
    // The grid is as tall as all the games, but tiles are made only for the games that
    // show through the table and the line next to them; they are used again as it scrolls.
    auto grid = kit::TileGridView::create(
        { 0, kPanelHeadHeight, width, std::ceil(static_cast<double>(count) / 3) * kTileHeight });
    // Three columns, each one third of the width.
    grid->setGridLayout({ 0, 0 }, { width / 3, kTileHeight }, { width / 3, kTileHeight }, 3);
    grid->setTileMaker(kit::TileKeeper::makerFor(self<AddGamesViewController>(), &AddGamesViewController::hotGameTile));
    panel->addSubview(grid);
    baseView.addSubview(panel);
    // The cell owns the grid; only a weak pointer is kept, for gameTiles and revertMark, and a
    // rebuilt row replaces it.
    m_grid = grid;
    grid->reloadTiles(count);
}

std::shared_ptr<kit::View> AddGamesViewController::hotGameTile(std::size_t index, std::shared_ptr<kit::View> reused)
{
    // A reused view that is not a game tile is dropped and a new tile is made.
    auto tile = std::dynamic_pointer_cast<ZunHotGameView>(reused);
    if (tile) {
        // A reused tile starts as a new one would: its game is let go first, so that taking
        // the mark away does not write into the game it showed before.
        tile->setData(nullptr);
        tile->setIsSelected(false);
        tile->removeSelectedView();
    } else {
        tile = ZunHotGameView::create({ 0, 0, screenWidth() / 3, kTileHeight });
        auto me = self<AddGamesViewController>();
        // The action is attached only when a tile is made, so a tile keeps the behaviour of the
        // mode it was made in.
        if (m_sourceType == 0)
            tile->addTarget(me, &AddGamesViewController::updateMyGame);
        else // the tap recogniser takes the touch, so a choosing tile never shows a mark
            tile->addGestureRecognizer(kit::TapGestureRecognizer::create(me, &AddGamesViewController::gameTapAction));
    }
    // An index past the list gives no game, and the tile shows an empty title and thumbnail.
    const auto& game = index < gameCount() ? (*m_hotGameObj->body)[index] : nullptr;
    if (m_sourceType == 0 && game) {
        // The mark comes from the game, which keeps it while its tile is used elsewhere.
        tile->setHotGameWithItem(game);
    } else {
        tile->setgameTitle(game ? game->title.value_or("") : "");
        tile->setGameThumb(game ? game->image.value_or("") : "");
    }
    // The tag holds the game's place in the list; gameTapAction reads it back.
    tile->setTag(static_cast<int>(index));
    return tile;
}

void AddGamesViewController::updateMyGame(std::shared_ptr<GameItem> game)
{
    // A null game is ignored.
    if (!game)
        return;
    // The tile has already switched, so is_play says what the user wants now.
    auto change = game->is_play == 1 ? PlayedGames::Change::Add : PlayedGames::Change::Del;
    std::weak_ptr<AddGamesViewController> weak = self<AddGamesViewController>();
    // An accepted answer is counted even if the screen is gone, since that path never needs it; a
    // refusal reverts only while the screen lives.
    request<BaseObject>(PlayedGames::markAddress(*game, change), std::nullopt,
        [weak, game, change](const kit::Result<std::shared_ptr<BaseObject>>& answer) {
            if (answer && (*answer)->code == 1) {
                PlayedGames::countAccepted(change);
                return;
            }
            if (auto strong = weak.lock())
                strong->revertMark(game, change == PlayedGames::Change::Add);
        });
}

void AddGamesViewController::revertMark(const std::shared_ptr<GameItem>& game, bool refusedAdd)
{
    // A later tap may already have switched the tile again, with its own request on the
    // way; only a tile that still shows the refused change goes back.
    if (game->is_play != (refusedAdd ? 1 : 0))
        return;
    // Only made tiles are searched; a game whose tile has scrolled away is handled after the loop.
    for (const auto& tile : gameTiles()) {
        if (tile->data() != game)
            continue;
        if (refusedAdd)
            tile->removeSelectedView();
        else
            tile->addSelectedView();
        tile->setIsSelected(!refusedAdd);
        return;
    }
    // With no tile made for the game, only the game's own mark is put back; a tile made later
    // shows it through setHotGameWithItem.
    game->is_play = refusedAdd ? 0 : 1;
}

void AddGamesViewController::gameTapAction(kit::GestureRecognizer& recognizer)
{
    auto tile = recognizer.view();
    // A tag outside the list of held games is ignored.
    if (!tile || tile->tag() < 0 || static_cast<std::size_t>(tile->tag()) >= gameCount())
        return;
    const auto& game = (*m_hotGameObj->body)[static_cast<std::size_t>(tile->tag())];
    auto navigation = navigationController();
    if (!game || !navigation)
        return;
    const auto& stack = navigation->viewControllers();
    if (stack.size() < 2)
        return;
    // The screen directly below this one is taken as the upload form.
    auto form = stack[stack.size() - 2];
    auto receiver = std::dynamic_pointer_cast<GameChoiceReceiver>(form);
    auto record = receiver ? receiver->recordVideoObj() : nullptr;
    if (!record)
        return;
    record->ccid = game->gid;
    record->gameName = game->title;
    // The extra reference keeps this screen alive until the method returns, even after the pop
    // drops it from the stack.
    auto keep = self<AddGamesViewController>();
    navigation->popToViewController(form, true);
}

void AddGamesViewController::gamesTypeAction(kit::Control& sender)
{
    auto* button = dynamic_cast<kit::Button*>(&sender);
    // A sender that is not a button, or a button without a title, searches nothing.
    if (auto title = button ? button->titleForState(kit::ControlState::Normal) : std::nullopt)
        beginSearchWithText(*title);
}

void AddGamesViewController::beginSearchWithText(const std::string& text)
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto results = MyGamesViewController::create();
    results->setKeywords(text);
    // The results screen inherits this screen's mode, so a pick there acts the same way.
    results->setSourcetype(m_sourceType);
    results->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(results, true);
}

bool AddGamesViewController::searchBarShouldBeginEditing(kit::SearchBar& searchBar)
{
    // The cancel button appears without animation and is then retitled.
    searchBar.setShowsCancelButton(true, false);
    updateSearchBarCancelButtonTitle();
    addSearchHistoryView();
    return true;
}

void AddGamesViewController::updateSearchBarCancelButtonTitle()
{
    if (m_searchBar)
        m_searchBar->cancelButton()->setTitle("取消");
}

void AddGamesViewController::addSearchHistoryView()
{
    if (!m_searchBar)
        return;
    double width = screenWidth();
    double height = screenHeight();
    double barHeight = m_searchBar->frame().height();
    if (!m_searchView) {
        // The box is made once, starting just below the screen's bottom edge, and gets the hot
        // games only at creation; later answers do not reach it.
        m_searchView = GameVideoSearchView::create({ 0, height, width, height - 64 - barHeight }, 1);
        m_searchView->setDelegate(std::static_pointer_cast<GameVideoSearchDelegate>(self<AddGamesViewController>()));
        m_searchView->observeTextField(m_searchBar->textField());
        m_searchView->setHotGames(
            m_hotGameObj && m_hotGameObj->body ? *m_hotGameObj->body : std::vector<std::shared_ptr<GameItem>> {});
        m_searchView->tableView()->reloadData();
    }
    // Each time editing begins, the box slides in to sit just under the search bar.
    m_searchView->slideInOnView(*view(), origin_Y() + 44 + barHeight);
}

void AddGamesViewController::removeSearchHistoryView()
{
    if (!m_searchView)
        return;
    // The box goes as it starts to slide away; the next edit makes a new one.
    m_searchView->slideOut();
    m_searchView.reset();
}

void AddGamesViewController::searchBarCancelButtonClicked(kit::SearchBar& searchBar)
{
    removeSearchHistoryView();
    searchBar.setShowsCancelButton(false, true);
    searchBar.setPlaceholder(kPlaceholder);
    searchBar.setText("");
    searchBar.resignFirstResponder();
}

void AddGamesViewController::searchBarSearchButtonClicked(kit::SearchBar& searchBar)
{
    // The phone's search key is off while the bar is empty; an empty text is neither kept
    // in the history nor searched.
    std::string text = searchBar.text();
    if (text.empty())
        return;
    // The text goes into the box's history before the results are opened.
    if (m_searchView)
        m_searchView->searchViewDidSearch(text);
    beginSearchWithText(text);
}

}
