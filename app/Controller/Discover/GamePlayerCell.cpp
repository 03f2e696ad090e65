/*
 * Builds a nearby player's row: the head picture on the left and four stacked labels to its right.
 * The labels are made once in didCreate and filled from a NearbyUserItem in
 * updateCellInfoWithItem. The row height grows from 70 to 90 only when the item lists games, and
 * the games line is hidden otherwise.
 */
#include "Controller/Discover/GamePlayerCell.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/ShownNumber.h"
#include "Model/User/NearbyUserItem.h"
#include "View/Cell/PeopleListCell.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace zun {

namespace {

constexpr double kTextX = 75;
constexpr double kLineHeight = 20;

// The bottom margin is flexible, so each label keeps its top when the row height changes between
// 70 and 90.
std::shared_ptr<kit::Label> line(kit::Rect frame, float fontSize, const kit::Color& colour)
{
    auto label = CustomTools::allocLabelWithFrame(frame, 0, fontSize, {}, colour);
    label->setAutoresizingMask(kit::View::FlexibleBottomMargin);
    return label;
}

}

std::shared_ptr<GamePlayerCell> GamePlayerCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<GamePlayerCell>(style, std::move(reuseIdentifier));
}

GamePlayerCell::GamePlayerCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void GamePlayerCell::didCreate()
{
    kit::TableViewCell::didCreate();
    const double width = kit::Screen::mainScreen().bounds().width();
    // Both vertical margins are flexible, so the 55-high picture is not pinned to the top as the
    // row grows.
    m_headView = UserHeadView::create({ 10, 0, 55, 55 }, UserHeadView::Normal);
    m_headView->setAutoresizingMask(kit::View::FlexibleTopMargin | kit::View::FlexibleBottomMargin);
    contentView()->addSubview(m_headView);
    // Each line starts at the bottom of the one above: with y 5 and height 20, the lines sit at 5,
    // 25, 45 and 65, so the games line ends at 85, inside the 90-high row.
    m_nick = line({ kTextX, 5, width - 115, kLineHeight }, 17, PeopleListCell::accentColor());
    m_signature = line({ kTextX, m_nick->frame().maxY(), 180, kLineHeight }, 12, kit::Color::black());
    m_fans = line({ kTextX, m_signature->frame().maxY(), 180, kLineHeight }, 12, kit::Color::white(0.5));
    m_games = line({ kTextX, m_fans->frame().maxY(), width - 105, kLineHeight }, 12, kit::Color::white(0.5));
    contentView()->addSubview(m_nick);
    contentView()->addSubview(m_signature);
    contentView()->addSubview(m_fans);
    contentView()->addSubview(m_games);
}

void GamePlayerCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double width = kit::Screen::mainScreen().bounds().width();
    // These widths repeat the ones given in didCreate; a change to one must be made to both.
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_nick, width - 115);
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_signature, 180);
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_fans, 180);
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_games, width - 105);
}

double GamePlayerCell::getCellHeightWithItem(const NearbyUserItem& item)
{
    return item.games && !item.games->empty() ? 90 : 70;
}

void GamePlayerCell::updateCellInfoWithItem(const NearbyUserItem& item)
{
    m_headView->setHeadImageWithUrl(item.userface);
    m_headView->setUid(item.uid);
    m_headView->setNickname(item.nickname);
    // A missing nickname or signature shows as an empty line, replacing the text a reused cell
    // still held.
    m_nick->setText(item.nickname.value_or(""));
    m_signature->setText(item.signature.value_or(""));
    m_fans->setText("粉丝:" + ShownNumber::count(item.fans_num));
    std::string games;
    // Names are joined with "、" from the second one on: ["x", "y", "z"] gives "x、y、z".
    if (item.games)
        for (std::size_t index = 0; index < item.games->size(); ++index)
            games += index == 0 ? (*item.games)[index] : "、" + (*item.games)[index];
    if (item.games && !item.games->empty()) {
        m_games->setText("在玩[" + games + "]");
        // The line is shown again explicitly, because a reused cell may have hidden it for an
        // earlier player.
        m_games->setHidden(false);
    } else {
        m_games->setHidden(true);
    }
}

}
