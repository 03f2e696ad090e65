/*
 * Builds and fills the profile row. didCreate places the head and three labels once. showProfile
 * picks which labels show and sets their text from a user record. layoutSubviews keeps the two
 * text lines clear of the accessory. The signed-out label covers the same area as the nickname and
 * age lines (y 20 to 60), so only one of the two looks is visible at a time.
 */
#include "View/Cell/UserInfoCell.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Model/User/UserBody.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace zun {

std::shared_ptr<UserInfoCell> UserInfoCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<UserInfoCell>(style, std::move(reuseIdentifier));
}

UserInfoCell::UserInfoCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void UserInfoCell::didCreate()
{
    kit::TableViewCell::didCreate();
    const double width = kit::Screen::mainScreen().bounds().width();
    // Both margins are flexible, so a change in the row's height is split between the space above
    // and below the 55-point head.
    m_headView = UserHeadView::create({ 20, 0, 55, 55 }, UserHeadView::Normal);
    m_headView->setAutoresizingMask(kit::View::FlexibleTopMargin | kit::View::FlexibleBottomMargin);
    m_headView->setUserInteractionEnabled(false);
    contentView()->addSubview(m_headView);

    // Text starts at 95, which is 20 past the head's right edge (20 + 55); width - 105 leaves 10
    // on the right, e.g. 270 on a 375-point screen.
    m_nick = CustomTools::allocLabelWithFrame({ 95, 20, width - 105, 20 }, 0, 14, {}, kit::Color::black());
    m_others = CustomTools::allocLabelWithFrame({ 95, 40, width - 105, 20 }, 0, 12, {}, kit::Color::black());
    m_unlogin = CustomTools::allocLabelWithFrame({ 95, 20, 190, 40 }, 0, 18, "未登录", kit::Color::black());
    contentView()->addSubview(m_nick);
    contentView()->addSubview(m_others);
    contentView()->addSubview(m_unlogin);
}

void UserInfoCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    double width = kit::Screen::mainScreen().bounds().width();
    // The width passed is the widest each label may be before it is fitted beside the accessory.
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_nick, width - 105);
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_others, width - 105);
}

std::string UserInfoCell::othersText(const std::string& age, const std::string& star)
{
    // For example, ("25", "Leo") gives "25/Leo", ("", "Leo") gives "Leo", and two empty strings
    // give "".
    if (!age.empty() && !star.empty())
        return age + "/" + star;
    return age.empty() ? star : age;
}

void UserInfoCell::showProfile(const UserBody* profile)
{
    m_unlogin->setHidden(profile != nullptr);
    m_nick->setHidden(profile == nullptr);
    m_others->setHidden(profile == nullptr);
    if (!profile) {
        // Clears the head so the row does not keep an earlier user's picture after sign-out.
        m_headView->setHeadImageWithUrl(std::nullopt);
        return;
    }
    m_headView->setHeadImageWithUrl(profile->userface);
    m_nick->setText(profile->nickname.value_or(""));
    m_others->setText(othersText(profile->age.value_or(""), profile->star.value_or("")));
}

}
