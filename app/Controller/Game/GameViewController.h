#pragma once
// The games home, the root screen of the first tab. Its bar holds the logo, the search box
// for game videos, the featured button and the message button. Its table header holds the
// ad banner and a panel of four strips (hot games, the user's games, the friends' games,
// the popular users); below it the table lists the featured video classes or, after a game
// tile was tapped, that game's hot videos, paged 20 at a time. It opens the page of the
// user named by a new-fan push the app was launched with, and follows the sign-in state
// and the played-games count that its game strips depend on.
// It is also the example of a screen on BaseViewController: build the view in viewDidLoad
// after the base's, follow state with observe(observable, &Screen::method), and keep
// each reaction in a member of its own.

#include "Controller/BaseViewController/BaseViewController.h"
#include "View/CustomView/GameVideoSearchView.h"
#include "kit/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class GestureRecognizer;
class ImageView;
class ScrollView;
class TileScrollView;
}

namespace zun {

class AdView;
class AdvItem;
class AdvObject;
class GameItem;
class HotGameObject;
class HotUserObject;
class SelectedVideoObject;
class TabSegmentControl;
class VideoItem;
class VideoObject;

class GameViewController : public BaseViewController, public kit::TextFieldDelegate, public GameVideoSearchDelegate {
public:
    [[nodiscard]] static std::shared_ptr<GameViewController> create();

    // The strips' numbers, which are also the segments' indexes.
    static constexpr std::int32_t kHotGames = 0;
    static constexpr std::int32_t kMyGames = 1;
    static constexpr std::int32_t kFriendsGames = 2;
    static constexpr std::int32_t kHotUsers = 3;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Runs on every set of the state object's "isLogin" (the values are not compared)
    // and on every change of its "myGamesCount": after a sign-in notice the panel fetches
    // or empties the friends' and the user's games and ends on the user's games; after a
    // new count the user's games are fetched at the next appearance.
    virtual void refetchGameStrips(std::string_view keyPath);

    // The header panel.
    void addZunHotGameView();
    void addHotGameView();
    void addMyGameView();
    void addFriendsGameView();
    void addHotUserView();
    void initAdv(const std::vector<std::shared_ptr<AdvItem>>& list);
    void selectedSegmentAction(kit::Control& sender);
    void gameTapAction(kit::GestureRecognizer& recognizer);
    void addAction() override;

    // The requests.
    void getHotGames();
    void getMyGames();
    void getFriendsGames();
    void getHotUser();
    void getAdv();
    void getSelectedVideo();
    void getBoutiqueVideo();

    // The list: the featured button, a game's hot videos and paging.
    void selectAction();
    void showVideosOfGame(const std::string& gid);
    void reloadData() override;
    void loadmoreData() override;
    void moreGameVideoAction(kit::GestureRecognizer& recognizer);
    [[nodiscard]] std::shared_ptr<kit::View> getSectionViewWithTitle(const std::string& title, int section);

    // The search entry.
    void textFieldDidBeginEditing(kit::TextField& textField) override;
    bool textFieldShouldReturn(kit::TextField& textField) override;
    void addSearchHistoryView();
    void removeSearchHistoryView();
    void addCancelButton();
    void removeCancelButton();
    void cancelSearch();
    void beginSearchWithText(const std::string& text) override;

    // The table.
    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

    // What tests and openers read.
    [[nodiscard]] const std::shared_ptr<kit::View>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<AdView>& ad() const { return m_ad; }
    [[nodiscard]] const std::shared_ptr<TabSegmentControl>& segment() const { return m_segment; }
    [[nodiscard]] std::shared_ptr<kit::TileScrollView> strip(std::int32_t number) const;
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& selectedView() const { return m_selectedView; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] std::int32_t selectedType() const { return m_selectedType; }
    [[nodiscard]] bool updateMyGames() const { return m_updateMyGames; }
    [[nodiscard]] const std::shared_ptr<HotGameObject>& hotGameObj() const { return m_hotGameObj; }
    [[nodiscard]] const std::shared_ptr<HotGameObject>& myGameObj() const { return m_myGameObj; }
    [[nodiscard]] const std::shared_ptr<HotGameObject>& friendsGameObj() const { return m_friendsGameObj; }
    [[nodiscard]] const std::shared_ptr<HotUserObject>& hotUserObj() const { return m_hotUserObj; }
    [[nodiscard]] const std::shared_ptr<AdvObject>& advObj() const { return m_advObj; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& selectBtn() const { return m_selectBtn; }
    [[nodiscard]] std::int32_t currentPage() const;
    [[nodiscard]] const std::optional<std::string>& currentGid() const { return m_currentGid; }
    [[nodiscard]] const std::shared_ptr<VideoObject>& videoObj() const { return m_videoObj; }
    [[nodiscard]] const std::shared_ptr<SelectedVideoObject>& selectedVideoObj() const { return m_selectedVideoObj; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& searchViewBG() const { return m_searchViewBG; }
    [[nodiscard]] const std::shared_ptr<kit::TextField>& inputField() const { return m_inputField; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& cancel() const { return m_cancel; }
    [[nodiscard]] const std::shared_ptr<GameVideoSearchView>& searchView() const { return m_searchView; }

protected:
    friend class kit::ViewController;
    GameViewController() = default;

private:
    // Puts an answered page of the game's videos into the list, in page order.
    void keepBoutiquePage(PagedTable::Page page, const std::shared_ptr<VideoObject>& videos);
    void openLaunchPushUser();
    void isLoginDidChange(bool oldValue, bool newValue);
    void myGamesCountDidChange(std::uint32_t oldValue, std::uint32_t newValue);
    void addNavBarSearch();
    void addNavBarSelectButton();
    void fillGameStrip(std::int32_t number);
    [[nodiscard]] std::shared_ptr<kit::View> gameTile(
        std::int32_t number, std::size_t index, std::shared_ptr<kit::View> reused);
    [[nodiscard]] std::shared_ptr<kit::View> hotUserTile(std::size_t index, std::shared_ptr<kit::View> reused);
    void requestGames(std::int32_t number);
    void setSearchBoxFrame(double x, double width);
    [[nodiscard]] bool featuredMode() const;
    [[nodiscard]] std::shared_ptr<HotGameObject>& gamesOf(std::int32_t number);
    [[nodiscard]] std::shared_ptr<VideoItem> videoAt(int section, std::size_t index) const;

    std::shared_ptr<kit::View> m_headView;
    std::shared_ptr<AdView> m_ad;
    std::shared_ptr<kit::View> m_zunHotGamebg;
    std::shared_ptr<TabSegmentControl> m_segment;
    std::shared_ptr<kit::TileScrollView> m_strips[4];
    std::shared_ptr<kit::Button> m_addGameButton;
    std::shared_ptr<kit::ImageView> m_selectedView;
    int m_selectedIndex = -1;
    std::int32_t m_selectedType = kHotGames;
    bool m_updateMyGames = false;
    std::shared_ptr<HotGameObject> m_hotGameObj;
    std::shared_ptr<HotGameObject> m_myGameObj;
    std::shared_ptr<HotGameObject> m_friendsGameObj;
    std::shared_ptr<HotUserObject> m_hotUserObj;
    std::shared_ptr<AdvObject> m_advObj;
    std::shared_ptr<kit::ImageView> m_searchViewBG;
    std::shared_ptr<kit::TextField> m_inputField;
    std::shared_ptr<kit::Button> m_cancel;
    std::shared_ptr<GameVideoSearchView> m_searchView;

    std::shared_ptr<kit::Button> m_selectBtn;
    std::optional<std::string> m_currentGid;
    std::shared_ptr<VideoObject> m_videoObj;
    std::shared_ptr<SelectedVideoObject> m_selectedVideoObj;
};

}
