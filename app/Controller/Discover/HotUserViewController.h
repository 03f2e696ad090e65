#pragma once
// The hot-user ranking ("红人榜"): a sideways strip of the hot games over the users ranked
// for the chosen game, each with a follow button. The ranking is one page. Switching games
// quickly may leave an answer for an earlier game on its way; only the answer for the
// game chosen last is shown.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class Button;
class ScrollView;
}

namespace zun {

class HotGameObject;
class HotUserItem;
class HotUserObject;
class TabSegmentControl;

class HotUserViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<HotUserViewController> create();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    [[nodiscard]] const std::shared_ptr<HotGameObject>& hotGameObj() const { return m_hotGameObj; }
    [[nodiscard]] const std::shared_ptr<HotUserObject>& hotUserObj() const { return m_hotUserObj; }
    [[nodiscard]] const std::shared_ptr<TabSegmentControl>& segmentControl() const { return m_segment; }
    [[nodiscard]] const std::shared_ptr<kit::ScrollView>& segmentScrollView() const { return m_segmentScroll; }

    void getHotGames();
    void addSegment();
    void selectedSegmentAction(kit::Control& sender);
    void getHotUsersWithGid(const std::string& gid);
    void followAction(kit::Control& sender);
    void cancelFollowAction(kit::Control& sender);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    HotUserViewController() = default;

private:
    [[nodiscard]] std::shared_ptr<HotUserItem> itemAt(long row) const;
    void follow(kit::Control& sender, std::int32_t actionType);

    std::shared_ptr<HotGameObject> m_hotGameObj;
    std::shared_ptr<HotUserObject> m_hotUserObj;
    std::shared_ptr<kit::View> m_segmentHolder;
    std::shared_ptr<kit::ScrollView> m_segmentScroll;
    std::shared_ptr<TabSegmentControl> m_segment;
    // Moves on with every ranking request: only the answer to the latest is shown.
    std::uint64_t m_rankingGeneration = 0;
};

}
