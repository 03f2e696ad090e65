/*
 * Builds a game row once in didCreate (icon, title, star row, player count) and fills it per game
 * in updateCellWithGameItem. The star row is set when the row is built and does not change with
 * the item.
 */
#include "View/Cell/MyGameListCell.h"

#include "Common/CustomTools.h"
#include "Common/ShownNumber.h"
#include "Model/Game/GameItem.h"
#include "View/CustomView/GameIconView.h"
#include "View/CustomView/StarView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <string>

namespace zun {

namespace {

constexpr double kIconSize = 57;
constexpr double kTextLeft = 77;
// Every game shows three stars, whatever its own rating says.
constexpr long kShownStars = 3;

}

std::shared_ptr<MyGameListCell> MyGameListCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<MyGameListCell>(style, std::move(reuseIdentifier));
}

MyGameListCell::MyGameListCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void MyGameListCell::didCreate()
{
    kit::TableViewCell::didCreate();
    const auto& content = contentView();
    // The text starts at 77 (the icon's left 10, its width of 57 and a gap of 10), and this width
    // leaves 10 on the right of the screen.
    double textWidth = kit::Screen::mainScreen().bounds().size.width - 87;

    m_imgView = GameIconView::create({ 10, 0, kIconSize, kIconSize });
    m_imgView->setAutoresizingMask(kit::View::FlexibleTopMargin | kit::View::FlexibleBottomMargin);
    content->addSubview(m_imgView);

    m_title = CustomTools::allocLabelWithFrame(
        { kTextLeft, 10, textWidth, 16 }, 0, 14, "", kit::Color::rgb255(154, 26, 17));
    m_title->setAutoresizingMask(kit::View::FlexibleBottomMargin);
    content->addSubview(m_title);

    // The lines stack with no gap: the title spans 10 to 26, the stars 26 to 51, and the player
    // count starts at 51.
    m_starView = StarView::create({ kTextLeft, 26, 125, 25 }, kShownStars);
    content->addSubview(m_starView);

    m_numOfPerson
        = CustomTools::allocLabelWithFrame({ kTextLeft, 51, textWidth, 14 }, 0, 10, "", kit::Color::white(0.5));
    m_numOfPerson->setAutoresizingMask(kit::View::FlexibleBottomMargin);
    content->addSubview(m_numOfPerson);
}

void MyGameListCell::updateCellWithGameItem(const std::shared_ptr<GameItem>& item)
{
    // A null item leaves the row showing whatever it showed before.
    if (!item)
        return;
    m_title->setText(item->title.value_or(""));
    m_imgView->setImageWithUrlString(item->image.value_or(""));
    // The formatted count is followed directly by the suffix, with no space.
    m_numOfPerson->setText(ShownNumber::count(item->player_nums) + "人在玩");
}

}
