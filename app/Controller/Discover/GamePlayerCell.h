#pragma once
// The row of a nearby player: the head picture, the nickname in the accent colour, the
// signature, the fans count and, when the player plays any, the games ("在玩[A、B]").

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace zun {

class NearbyUserItem;
class UserHeadView;

class GamePlayerCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<GamePlayerCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] const std::shared_ptr<UserHeadView>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& nick() const { return m_nick; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& signature() const { return m_signature; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& fans() const { return m_fans; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& games() const { return m_games; }

    // 70 without games, 90 with.
    [[nodiscard]] static double getCellHeightWithItem(const NearbyUserItem& item);
    void updateCellInfoWithItem(const NearbyUserItem& item);

protected:
    friend class kit::View;
    GamePlayerCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;
    // The lines beside the distance (the row's accessory) end before it.
    void layoutSubviews() override;

private:
    std::shared_ptr<UserHeadView> m_headView;
    std::shared_ptr<kit::Label> m_nick;
    std::shared_ptr<kit::Label> m_signature;
    std::shared_ptr<kit::Label> m_fans;
    std::shared_ptr<kit::Label> m_games;
};

}
