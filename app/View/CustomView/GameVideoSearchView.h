#pragma once
// The overlay that slides up under a search box while the user types: a row that searches
// for the typed text, the hot games as quick searches two to a row, and the saved search
// history with a button that clears it. Type 0 searches game videos (the games home) and
// keeps its history under "gameVideoSearchHistoyList"; type 1 searches game names (the
// game chooser) and keeps "gamesSearchHistoyList". The overlay follows only the text field
// its owner hands it, so text typed anywhere else in the app never becomes search text.

#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class TextField;
}

namespace zun {

class GameItem;

// The owner of the overlay: it starts the search for a text chosen in the overlay.
class GameVideoSearchDelegate {
public:
    virtual ~GameVideoSearchDelegate() = default;
    virtual void beginSearchWithText(const std::string& text) = 0;
};

class GameVideoSearchView : public kit::View, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<GameVideoSearchView> create(kit::Rect frame, std::int32_t searchType = 0);
    ~GameVideoSearchView() override;

    // The saved list's name for a search type.
    [[nodiscard]] static std::string historyListName(std::int32_t searchType);

    [[nodiscard]] std::int32_t searchType() const { return m_searchType; }
    [[nodiscard]] const std::vector<std::string>& searchHistoryList() const { return m_searchHistoryList; }
    [[nodiscard]] const std::optional<std::string>& currentSearchText() const { return m_currentSearchText; }
    [[nodiscard]] int numOfSection() const { return m_numOfSection; }
    [[nodiscard]] const std::shared_ptr<kit::TableView>& tableView() const { return m_tableView; }
    [[nodiscard]] const std::shared_ptr<kit::View>& tableFootView() const { return m_tableFootView; }
    [[nodiscard]] const std::vector<std::shared_ptr<GameItem>>& hotGames() const { return m_hotGames; }
    void setHotGames(std::vector<std::shared_ptr<GameItem>> games) { m_hotGames = std::move(games); }
    [[nodiscard]] std::shared_ptr<GameVideoSearchDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GameVideoSearchDelegate> delegate) { m_delegate = std::move(delegate); }

    // Follows the text changes of this one field (and of no other), until the overlay goes.
    void observeTextField(const std::shared_ptr<kit::TextField>& field);

    // The owner's entrance and exit: the overlay is put on the owner's view (again, when it
    // is there already) and slides up to the top given in 0.25 s; it leaves by sliding down
    // below the screen in 0.35 s and then comes off the view. The owner drops it as it
    // starts to leave, so that a search opened meanwhile makes a new one.
    void slideInOnView(kit::View& ownerView, double top);
    void slideOut();

    // The search box's text changed.
    void searchViewTextDidChange(const std::string& text);
    // A search was started with the text: the history records it once, at the end.
    void searchViewDidSearch(const std::string& text);
    void clearSearchHistory();
    void HotGameSearchAction(kit::Control& sender);

    int numberOfSectionsInTableView(kit::TableView& tableView) override;
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForFooterInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::View;
    GameVideoSearchView(kit::Rect frame, std::int32_t searchType);
    void didCreate() override;

private:
    enum class Section { Typed, HotGames, History };
    [[nodiscard]] Section sectionKind(int section) const;
    void installFoot();
    void saveHistory() const;
    void askDelegateToSearch();

    std::int32_t m_searchType = 0;
    std::vector<std::string> m_searchHistoryList;
    std::optional<std::string> m_currentSearchText;
    int m_numOfSection = 2;
    std::shared_ptr<kit::View> m_sectionHead;
    std::shared_ptr<kit::View> m_sectionHead2;
    std::shared_ptr<kit::View> m_tableFootView;
    std::shared_ptr<kit::TableView> m_tableView;
    std::vector<std::shared_ptr<GameItem>> m_hotGames;
    std::weak_ptr<GameVideoSearchDelegate> m_delegate;
    std::uint64_t m_textObservation = 0;
};

}
