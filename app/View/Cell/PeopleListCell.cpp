/*
 * Builds a user row of a head and three stacked lines, and fills it from an item whose class is
 * found by dynamic casts. Friends and ranked users show nickname, signature and fan count. A
 * comment shows the nickname with the replied-to name, the content and the time, and it resizes
 * the content line and moves the time under it. m_desWidth carries the second line's width into
 * layoutSubviews, so a comment's width survives later layouts.
 */
#include "View/Cell/PeopleListCell.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Common/ShownNumber.h"
#include "Model/Game/HotUserItem.h"
#include "Model/User/AddressFriendsItem.h"
#include "Model/User/FriendsItem.h"
#include "Model/Video/VideoCommentItem.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/ui/Screen.h"

#include <string>

namespace zun {

namespace {

constexpr double kPeopleTextX = 75;
constexpr double kPeopleLineHeight = 20;
constexpr float kPeopleNickFontSize = 17;
constexpr float kPeopleTextFontSize = 14;

// The width of a line, before the accessory is made room for.
double peopleLineWidth()
{
    // The line starts at 75 and ends 40 short of the screen's right edge: 75 plus 40 gives the 115
    // subtracted here.
    return kit::Screen::mainScreen().bounds().width() - 115;
}

std::shared_ptr<kit::Label> peopleLine(double y, float fontSize, const kit::Color& colour)
{
    const double width = peopleLineWidth();
    auto label
        = CustomTools::allocLabelWithFrame({ kPeopleTextX, y, width, kPeopleLineHeight }, 0, fontSize, {}, colour);
    label->setAutoresizingMask(kit::View::FlexibleBottomMargin);
    return label;
}

// The height of a comment's content wrapped within the row.
double commentHeight(const VideoCommentItem& item)
{
    // Measures the content within kCommentWidth by kCommentMaxHeight at the 14-point text size,
    // through keptOrMeasured with the comment's kept measurement. This way the table's height
    // query and the row's own layout use the same height.
    return keptOrMeasured(item.measuredContent, PeopleListCell::kCommentWidth, [&] {
        return CustomTools::getSizeWithText(item.content.value_or(""),
            { PeopleListCell::kCommentWidth, PeopleListCell::kCommentMaxHeight }, kPeopleTextFontSize)
            .height();
    });
}

}

std::shared_ptr<PeopleListCell> PeopleListCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<PeopleListCell>(style, std::move(reuseIdentifier));
}

PeopleListCell::PeopleListCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void PeopleListCell::didCreate()
{
    kit::TableViewCell::didCreate();
    m_headView = UserHeadView::create({ 10, 0, 55, 55 }, UserHeadView::Normal);
    m_headView->setAutoresizingMask(kit::View::FlexibleTopMargin | kit::View::FlexibleBottomMargin);
    m_headView->setUserInteractionEnabled(false);
    contentView()->addSubview(m_headView);

    m_nick = peopleLine(10, kPeopleNickFontSize, accentColor());
    m_des = peopleLine(m_nick->frame().maxY(), kPeopleTextFontSize, kit::Color::black());
    m_others = peopleLine(m_des->frame().maxY(), kPeopleTextFontSize, kit::Color::white(0.5));
    contentView()->addSubview(m_nick);
    contentView()->addSubview(m_des);
    contentView()->addSubview(m_others);
    m_desWidth = m_des->frame().width();
}

void PeopleListCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_nick, peopleLineWidth());
    // The second line uses m_desWidth instead of the plain line width, so on a comment row the 185
    // is what gets fitted beside the accessory.
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_des, m_desWidth);
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_others, peopleLineWidth());
}

void PeopleListCell::updateCellInfoWithItem(const std::shared_ptr<BaseObject>& item)
{
    // The casts are tried in order and the first match wins; a null item matches none.
    if (auto friends = std::dynamic_pointer_cast<FriendsItem>(item))
        updateCellWithFrientsItem(*friends);
    else if (auto hot = std::dynamic_pointer_cast<HotUserItem>(item))
        updateCellWithHotUserItem(*hot);
    else if (auto comment = std::dynamic_pointer_cast<VideoCommentItem>(item))
        updateCellWithVideoCommentItem(*comment);
    else if (auto address = std::dynamic_pointer_cast<AddressFriendsItem>(item))
        updateCellWithAddressItem(*address);
}

void PeopleListCell::showUser(const std::optional<std::string>& userface, const std::optional<std::string>& uid,
    const std::optional<std::string>& nickname)
{
    m_headView->setHeadImageWithUrl(userface);
    m_headView->setUid(uid);
    m_headView->setNickname(nickname);
}

void PeopleListCell::updateCellWithFrientsItem(const FriendsItem& item)
{
    showUser(item.userface, item.uid, item.nickname);
    m_nick->setText(item.nickname.value_or(""));
    m_des->setText(item.signature.value_or(""));
    m_others->setText("粉丝:" + ShownNumber::count(item.fans_count));
}

void PeopleListCell::updateCellWithHotUserItem(const HotUserItem& item)
{
    showUser(item.userface, item.uid, item.nickname);
    m_nick->setText(item.nickname.value_or(""));
    m_des->setText(item.signature.value_or(""));
    m_others->setText("粉丝:" + ShownNumber::count(item.fans_count));
}

void PeopleListCell::updateCellWithVideoCommentItem(const VideoCommentItem& item)
{
    showUser(item.userface, item.uid, item.nickname);
    const std::string nickname = item.nickname.value_or("");
    // A missing or empty reply-to name shows the nickname alone; otherwise the text reads
    // nickname, " 回复 ", then the other name.
    if (item.tonickname && !item.tonickname->empty())
        m_nick->setText(nickname + " 回复 " + *item.tonickname);
    else
        m_nick->setText(nickname);
    m_des->setText(item.content.value_or(""));
    m_others->setText(CustomTools::convertTimeStamp(item.ctime.value_or("")));

    // The content wraps over as many lines as it needs, and the time follows under it.
    kit::Rect desFrame = m_des->frame();
    // The width becomes 185 and the height becomes the measured content height, so a long comment
    // grows downward from where didCreate put the line.
    desFrame.size = { kCommentWidth, commentHeight(item) };
    m_des->setFrame(desFrame);
    m_desWidth = kCommentWidth;
    kit::Rect othersFrame = m_others->frame();
    // The time line follows the content's new bottom; without this, a content taller than one line
    // would overlap it.
    othersFrame.origin.y = desFrame.maxY();
    m_others->setFrame(othersFrame);
    // Asks for a new layout so that layoutSubviews refits the lines with the new m_desWidth.
    setNeedsLayout();
}

void PeopleListCell::updateCellWithAddressItem(const AddressFriendsItem& item)
{
    // The address-book rows draw themselves; this row shows only users of the server.
    (void)item;
}

double PeopleListCell::getCellHeightWithItem(const VideoCommentItem& item)
{
    // Example: a content measured at 34 high gives a row of 89.
    return commentHeight(item) + 55;
}

double PeopleListCell::estimatedCellHeightWithItem(const VideoCommentItem& item)
{
    // An empty content counts as no line, so an unmeasured empty comment estimates 55; a non-empty
    // one not yet measured estimates one 14-point line plus 55.
    const double oneLine
        = item.content.value_or("").empty() ? 0 : CustomTools::getLineHeightWithFontSize(kPeopleTextFontSize);
    return keptHeightAt(item.measuredContent, kCommentWidth).value_or(oneLine) + 55;
}

std::shared_ptr<kit::Button> PeopleListCell::setFollowButton(bool followed, int row)
{
    if (followed)
        return CellAccessoryTools::setAccessoryButtonWithImageName(
            *this, "followed", row, kUnfollowTitle, accentColor());
    return CellAccessoryTools::setAccessoryButtonWithImageName(
        *this, "unfollow", row, kFollowTitle, kit::Color::white(0.5));
}

}
