/*
 * Builds a conversation row once in didCreate (head, nickname line, two-line message line) and
 * fills it from two sources: updateContentWithMessage sets the partner's head, nickname and unread
 * badge, and updateCellWithItem sets the message line. layoutSubviews narrows both text lines so
 * they stop before the row's accessory.
 */
#include "View/Cell/MessageCell.h"

#include "Category/CellAccessoryTools.h"
#include "Common/CustomTools.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace zun {

std::shared_ptr<MessageCell> MessageCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<MessageCell>(style, std::move(reuseIdentifier));
}

MessageCell::MessageCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void MessageCell::didCreate()
{
    kit::TableViewCell::didCreate();
    // Widths come from the main screen, not the row, so the text lines get their size before the
    // row has its final frame.
    double width = kit::Screen::mainScreen().bounds().width();
    m_headView = UserHeadView::create({ 10, 0, 55, 55 }, UserHeadView::Normal);
    m_headView->setAutoresizingMask(kit::View::FlexibleTopMargin | kit::View::FlexibleBottomMargin);
    contentView()->addSubview(m_headView);
    m_nick = CustomTools::allocLabelWithFrame({ 75, 10, width - 85, 20 }, 0, 14, {}, kit::Color::rgb255(154, 26, 17));
    contentView()->addSubview(m_nick);
    m_mesg = CustomTools::allocLabelWithFrame({ 75, 30, width - 135, 40 }, 0, 12, {}, kit::Color::black());
    m_mesg->setNumberOfLines(2);
    contentView()->addSubview(m_mesg);
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}

void MessageCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    double width = kit::Screen::mainScreen().bounds().width();
    // Each layout pass hands over the same widths as didCreate, the screen width less 85 and less
    // 135.
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_nick, width - 85);
    CellAccessoryTools::fitLabelBesideAccessory(*this, *m_mesg, width - 135);
}

void MessageCell::updateContentWithMessage(const MessageObject& partner)
{
    m_headView->setHeadImageWithUrl(partner.userface);
    m_headView->setUid(partner.uid);
    m_headView->setNickname(partner.nickname);
    m_nick->setText(partner.nickname.value_or(""));
    // Zero or a negative count removes the badge; 5 shows "5", 150 shows "99+".
    if (partner.unReadMsgCount <= 0)
        m_headView->removeNewMessageTag();
    else
        m_headView->addNewMessageTag(partner.unReadMsgCount >= 100 ? "99+" : std::to_string(partner.unReadMsgCount));
}

void MessageCell::updateCellWithItem(const MessageItem& message)
{
    // Types 0, 1 and 2 are text, picture and voice; any other type leaves the previous text, which
    // a reused row may still be showing.
    switch (message.type) {
    case 0:
        m_mesg->setText(message.message.value_or(""));
        break;
    case 1:
        m_mesg->setText(kPicture);
        break;
    case 2:
        m_mesg->setText(kVoice);
        break;
    default:
        break;
    }
}

}
