#pragma once
// The games the signed-in user plays ("我的游戏"), or, given search words, the games that
// match them ("选择游戏"), paged 20 at a time with pull-to-refresh and the load-more
// footer. In the follow mode (sourcetype 0) a search result carries a button that marks
// or unmarks the game, and a row opens the game's page; in the choose mode (sourcetype 1)
// a row hands the game to the upload form below the chooser and returns to it.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace zun {

class GameItem;
class HotGameObject;

class MyGamesViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MyGamesViewController> create();

    void viewDidLoad() override;

    // The search words; none for the user's own games. Set before the push.
    [[nodiscard]] const std::optional<std::string>& keywords() const { return m_keywords; }
    void setKeywords(std::optional<std::string> keywords) { m_keywords = std::move(keywords); }
    // 0 browse and follow, 1 choose the game of an upload. Set before the push.
    [[nodiscard]] std::int32_t sourcetype() const { return m_sourcetype; }
    void setSourcetype(std::int32_t type) { m_sourcetype = type; }
    // The games of every page loaded; none before the first answer.
    [[nodiscard]] const std::shared_ptr<HotGameObject>& hotGameObj() const { return m_hotGameObj; }
    [[nodiscard]] std::int32_t currentPage() const;

    void reloadData() override;
    void loadmoreData() override;
    void startRequest(PagedTable::Page page);
    // The bar's add button: the chooser in the follow mode.
    void addAction() override;
    // The row buttons of the follow mode's search results; the tag is the row.
    void addPlayGame(kit::Control& sender);
    void removePlayGame(kit::Control& sender);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    MyGamesViewController() = default;

private:
    // Puts an answered page into the list, in page order.
    void keepPage(PagedTable::Page page, const std::shared_ptr<HotGameObject>& games, std::size_t count);
    [[nodiscard]] std::shared_ptr<GameItem> gameAt(std::size_t row) const;
    void markGame(int row, bool add);
    void chooseGame(const GameItem& game);

    std::optional<std::string> m_keywords;
    std::int32_t m_sourcetype = 0;
    std::shared_ptr<HotGameObject> m_hotGameObj;
    // The games whose mark change is on its way: a second tap before the answer would
    // send the same change again and count the game twice.
    std::set<const GameItem*> m_marking;
};

}
