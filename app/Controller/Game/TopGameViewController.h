#pragma once
// The game rankings ("热门游戏榜"): hot downloads, hottest and newest games on a strip of
// three segments, each ranking paged 20 at a time with its own list and pages (PageSequence),
// kept side by side so that switching back shows a ranking at once. A ranking's answer is
// filed under the ranking it was asked for, in page order, and an answer for a ranking
// reloaded since is dropped. A row opens the game's page.

#include "Controller/BaseViewController/BaseViewController.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zun {

class GameItem;
class HotGameObject;
class TabSegmentControl;

class TopGameViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<TopGameViewController> create();

    void viewDidLoad() override;

    // The ranking shown: 1 hot downloads, 2 hottest, 3 newest. The strip sets it.
    [[nodiscard]] std::int32_t gameType() const { return m_gameType; }
    void setGameType(std::int32_t type) { m_gameType = type; }
    // The list, page counter and more-pages flag of a ranking (1 to 3).
    [[nodiscard]] std::shared_ptr<HotGameObject> listOf(std::int32_t type) const;
    [[nodiscard]] std::int32_t pageOf(std::int32_t type) const;
    [[nodiscard]] bool haveMoreOf(std::int32_t type) const;
    // The pages of a ranking (1 to 3); none for any other number.
    [[nodiscard]] const PageSequence* pagesOf(std::int32_t type) const;
    [[nodiscard]] const std::shared_ptr<TabSegmentControl>& segmentControl() const { return m_segment; }

    void selectedSegmentAction(kit::Control& sender);
    void reloadData() override;
    void loadmoreData() override;
    void startRequest();

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    TopGameViewController() = default;

private:
    struct Ranking {
        std::shared_ptr<HotGameObject> list;
        PageSequence pages { kPageSize };
    };
    [[nodiscard]] Ranking* ranking(std::int32_t type);
    [[nodiscard]] const Ranking* ranking(std::int32_t type) const;
    [[nodiscard]] std::shared_ptr<GameItem> gameAt(std::size_t row) const;
    void showFooterOf(const Ranking& shown);
    // Puts an answered page into its ranking, in page order.
    void keepPage(std::int32_t type, PageSequence::Page page, const std::shared_ptr<HotGameObject>& games);

    std::int32_t m_gameType = 1;
    std::array<Ranking, 3> m_rankings;
    std::shared_ptr<TabSegmentControl> m_segment;
};

}
