#pragma once
// The row of a game in the game lists, the video page's game row and another user's
// games: the icon, the title in the accent colour, a row of stars and how many people
// play the game. Owners give it a height of 75 and set the accessory themselves.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace zun {

class GameIconView;
class GameItem;
class StarView;

class MyGameListCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<MyGameListCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] const std::shared_ptr<GameIconView>& imgView() const { return m_imgView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& title() const { return m_title; }
    [[nodiscard]] const std::shared_ptr<StarView>& starView() const { return m_starView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& numOfPerson() const { return m_numOfPerson; }

    // Shows the game's title, icon and number of players.
    void updateCellWithGameItem(const std::shared_ptr<GameItem>& item);

protected:
    friend class kit::View;
    MyGameListCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    std::shared_ptr<GameIconView> m_imgView;
    std::shared_ptr<kit::Label> m_title;
    std::shared_ptr<StarView> m_starView;
    std::shared_ptr<kit::Label> m_numOfPerson;
};

}
