/*
 * Builds the counts row from two half-width buttons split by a 1-point divider. setFollows
 * rewrites both titles, styling the fans title only when there are new fans.
 */
#include "View/Cell/Follows_FansCell.h"

#include "Common/CustomTools.h"
#include "Common/ShownNumber.h"
#include "kit/graphics/AttributedString.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"

namespace zun {

std::shared_ptr<Follows_FansCell> Follows_FansCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<Follows_FansCell>(style, std::move(reuseIdentifier));
}

Follows_FansCell::Follows_FansCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void Follows_FansCell::didCreate()
{
    kit::TableViewCell::didCreate();
    const double half = kit::Screen::mainScreen().bounds().width() / 2;
    m_follow = CustomTools::allocButtonWithFrame(
        { 0, 0, half, kHeight }, nullptr, nullptr, "关注(0)", kit::Color::black(), 17);
    // Centred vertically in the 40-point row, 10 points from the top and 10 from the bottom.
    auto divider = kit::View::create({ half, 10, 1, 20 });
    divider->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    m_fans = CustomTools::allocButtonWithFrame(
        { half + 1, 0, half - 1, kHeight }, nullptr, nullptr, "粉丝(0)", kit::Color::black(), 17);
    contentView()->addSubview(m_follow);
    contentView()->addSubview(divider);
    contentView()->addSubview(m_fans);
}

void Follows_FansCell::setFollows(std::uint32_t follows, std::uint32_t fans, std::int64_t newFans)
{
    m_follow->setTitle("关注(" + ShownNumber::count(follows) + ")");
    std::string title = "粉丝(" + ShownNumber::count(fans) + ")";
    if (newFans < 1) {
        // Clears any styled title from an earlier call before setting the plain one.
        m_fans->setAttributedTitle(std::nullopt);
        m_fans->setTitle(title);
        return;
    }
    kit::AttributedString styled(title, kit::Font::systemFont(17), kit::Color::black());
    // The colour range counts UTF-16 units. With a fans count shown as "12", "粉丝(12)" is 6 units,
    // so "+3" gets the range {6, 2}.
    const auto start = kit::AttributedString::utf16Length(title);
    styled.append("+" + ShownNumber::count(newFans));
    styled.addColor(
        kit::Color::rgb255(154, 26, 17), { start, kit::AttributedString::utf16Length(styled.string()) - start });
    m_fans->setAttributedTitle(styled);
}

}
