#pragma once
// One game's page: a header with the game's icon, title, stars, number of players and the
// button that marks or unmarks the game as one the signed-in user plays, over a strip
// that switches the list between the game's hot videos ("精品视频") and its details
// ("详情": screenshots, the about text and a block of facts). Each list is fetched the
// first time its segment is chosen, and again only after its fetch failed.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Label;
class TileScrollView;
}

namespace zun {

class GameDetailObject;
class GameItem;
class TabSegmentControl;
class VideoObject;

class GameStoreViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<GameStoreViewController> create();

    void viewDidLoad() override;

    // The game shown, the same object as in the opener's list, so that a mark change made
    // here shows there. Set before the push.
    [[nodiscard]] const std::shared_ptr<GameItem>& game() const { return m_game; }
    void setGame(std::shared_ptr<GameItem> game) { m_game = std::move(game); }
    // The lists, none until their first accepted answer.
    [[nodiscard]] const std::shared_ptr<VideoObject>& videoObj() const { return m_videoObj; }
    [[nodiscard]] const std::shared_ptr<GameDetailObject>& gameDetailObj() const { return m_gameDetailObj; }
    // 0 videos, 1 details.
    [[nodiscard]] int gameinfoType() const { return m_gameinfoType; }
    [[nodiscard]] const std::shared_ptr<kit::View>& sectionHead() const { return m_sectionHead; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& markButton() const { return m_markButton; }
    [[nodiscard]] const std::shared_ptr<TabSegmentControl>& segmentControl() const { return m_segment; }
    // Whether a mark change is on its way.
    [[nodiscard]] bool isMarking() const { return m_marking; }

    void initSectionHeadView();
    void selectedSegmentAction(kit::Control& sender);
    void getGameVideoWithGid(const std::string& gid);
    void getGameDetailWithGid(const std::string& gid);
    // The header's button: marks or unmarks the game behind the login gate.
    void addGameAction();

    // The detail rows.
    void addGamePicWithImageList(const std::optional<std::vector<std::string>>& imageList, kit::View& baseView);
    [[nodiscard]] double getHeightOfGameDes(const std::optional<std::string>& about);
    void addGameDes(const std::optional<std::string>& about, kit::View& baseView);
    void addGameOtherInfoOnBaseView(kit::View& baseView);

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;

protected:
    friend class kit::ViewController;
    GameStoreViewController();

private:
    [[nodiscard]] std::string gid() const;
    [[nodiscard]] bool showsGame(const std::string& gid) const { return this->gid() == gid; }
    void updateMarkButtonTitle();

    std::shared_ptr<GameItem> m_game;
    std::shared_ptr<VideoObject> m_videoObj;
    std::shared_ptr<GameDetailObject> m_gameDetailObj;
    std::shared_ptr<kit::View> m_sectionHead;
    std::shared_ptr<kit::Button> m_markButton;
    std::shared_ptr<TabSegmentControl> m_segment;
    int m_gameinfoType = 0;
    std::shared_ptr<kit::Label> m_deslabel;
    // The screenshots' strip and the addresses it shows, kept across reloads of the table.
    std::shared_ptr<kit::TileScrollView> m_screenshotStrip;
    std::shared_ptr<const std::vector<std::string>> m_screenshotAddresses;
    double m_deslabel_height = 0;
    bool m_marking = false;
};

}
