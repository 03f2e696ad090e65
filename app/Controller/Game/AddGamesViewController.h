#pragma once
// The game chooser: a search bar, the letters A to Z and the community's hot games, in one
// of two modes set before it is shown. In mode 0 ("关注更多游戏") a tap on a game tile
// switches the user's playing mark for that game on the server and keeps the played-games
// count in step; a change the server refuses puts the tile back. In mode 1 ("选择游戏")
// a tap hands the game to the upload form directly below and returns to it. A letter, the
// search key or a pick in the search box opens the game search results in the same mode.
// Editing the search bar slides the search box (game names, with the hot games and the
// game-name history) under the bar; it stays, also over the results, until Cancel.

#include "Controller/BaseViewController/BaseViewController.h"
#include "View/CustomView/GameVideoSearchView.h"
#include "kit/ui/SearchBar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class GestureRecognizer;
class TileGridView;
}

namespace zun {

class GameItem;
class HotGameObject;
class ZunHotGameView;

class AddGamesViewController : public BaseViewController,
                               public kit::SearchBarDelegate,
                               public GameVideoSearchDelegate {
public:
    [[nodiscard]] static std::shared_ptr<AddGamesViewController> create();

    void viewDidLoad() override;

    // 0 follow more games, 1 choose the game of an upload; set before the push.
    [[nodiscard]] std::int32_t sourceType() const { return m_sourceType; }
    void setSourceType(std::int32_t type) { m_sourceType = type; }
    // The last hot-games answer, whatever its code; none before it.
    [[nodiscard]] const std::shared_ptr<HotGameObject>& hotGameObj() const { return m_hotGameObj; }
    [[nodiscard]] const std::vector<std::string>& alphabet() const { return m_alphabet; }
    // None until the hot games arrived.
    [[nodiscard]] const std::shared_ptr<kit::SearchBar>& searchBar() const { return m_searchBar; }
    // The search box, from the first edit of the search bar until Cancel; none otherwise.
    [[nodiscard]] const std::shared_ptr<GameVideoSearchView>& searchView() const { return m_searchView; }
    // The tiles of the hot-games panel that are made now (those on screen and next to
    // it), in the order of their games.
    [[nodiscard]] std::vector<std::shared_ptr<ZunHotGameView>> gameTiles() const;

    // Asks for the hot games; a first answer with code 1 builds the table.
    void getHotGame();
    // Mode 0: a tile was switched; tells the server what the tile now says.
    void updateMyGame(std::shared_ptr<GameItem> game);
    // Mode 1: a tile was tapped; its tag is the game's place in the list.
    void gameTapAction(kit::GestureRecognizer& recognizer);
    // A letter button: searches for its letter.
    void gamesTypeAction(kit::Control& sender);
    // Opens the game search results for the text, in this screen's mode; the search box
    // calls it for a hot game or a history line.
    void beginSearchWithText(const std::string& text) override;
    // The height of the hot-games row for the games held.
    [[nodiscard]] double getHeightOfZunHotGameView() const;

    // The search bar.
    bool searchBarShouldBeginEditing(kit::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(kit::SearchBar& searchBar) override;
    void searchBarSearchButtonClicked(kit::SearchBar& searchBar) override;
    void updateSearchBarCancelButtonTitle();
    void addSearchHistoryView();
    void removeSearchHistoryView();

    // The table: the letter grid, then the hot games when there are any.
    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    AddGamesViewController();

private:
    [[nodiscard]] std::size_t gameCount() const;
    void addGamesTypeView(kit::View& baseView);
    void addZunHotGameView(kit::View& baseView);
    // The tile maker of the hot-games grid: fills a new or reused tile with the game at
    // the index, as a new tile would show it.
    std::shared_ptr<kit::View> hotGameTile(std::size_t index, std::shared_ptr<kit::View> reused);
    void buildTable();
    // Puts a tile back as it was before a change the server did not accept.
    void revertMark(const std::shared_ptr<GameItem>& game, bool refusedAdd);

    std::int32_t m_sourceType = 0;
    std::shared_ptr<HotGameObject> m_hotGameObj;
    std::vector<std::string> m_alphabet;
    std::shared_ptr<kit::SearchBar> m_searchBar;
    std::shared_ptr<GameVideoSearchView> m_searchView;
    std::weak_ptr<kit::TileGridView> m_grid;
};

}
