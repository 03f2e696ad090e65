#pragma once
// The row of the registration's interests step that holds one paged strip: a title, a
// horizontally paging strip of tiles (players six to a page in two rows, games three to a
// page) and the page dots along the bottom. Every configuration builds the strip anew
// from the items, starting on the first page.

#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class Label;
class PageControl;
}

namespace zun {

class HotGameObject;
class HotUserObject;

class Reg_SelectInterestsCell : public kit::TableViewCell, public kit::ScrollViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<Reg_SelectInterestsCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    // Row and strip heights of the two kinds.
    static constexpr double kUsersRowHeight = 245;
    static constexpr double kUsersStripHeight = 180;
    static constexpr int kUsersPerPage = 6;
    static constexpr double kGamesRowHeight = 157;
    static constexpr double kGamesStripHeight = 92;
    static constexpr int kGamesPerPage = 3;

    [[nodiscard]] const std::shared_ptr<kit::Label>& title() const { return m_title; }
    [[nodiscard]] const std::shared_ptr<kit::ScrollView>& scroll() const { return m_scroll; }
    [[nodiscard]] const std::shared_ptr<kit::PageControl>& pageControl() const { return m_pageControl; }

    // The players of the ranking, under "Zun红人"; none shows an empty strip.
    void setZunHotUsersWithItem(const std::shared_ptr<HotUserObject>& item);
    // The hot games, under "祖诺热门游戏"; none shows an empty strip.
    void setZunHotGamesWithItem(const std::shared_ptr<HotGameObject>& item);

    // The dots follow the page the strip came to rest on.
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

protected:
    friend class kit::View;
    Reg_SelectInterestsCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    // Replaces the strip by an empty one of the height with room for that many items.
    void newStrip(const std::string& title, double stripHeight, std::size_t count, int perPage);

    std::shared_ptr<kit::Label> m_title;
    std::shared_ptr<kit::ScrollView> m_scroll;
    std::shared_ptr<kit::PageControl> m_pageControl;
};

}
