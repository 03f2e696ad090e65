/*
 * Builds a chat row from a time label across the top and a ChatNewView under it. A row's height is
 * the bubble's height plus the fixed time line and the gap below it. updateCellWithNews fills both
 * parts from one message.
 */
#include "View/chatView/ChatNewsCell.h"

#include "Common/CustomTools.h"
#include "Model/Message/MessageItem.h"
#include "View/chatView/ChatNewView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace zun {

std::shared_ptr<ChatNewsCell> ChatNewsCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<ChatNewsCell>(style, std::move(reuseIdentifier));
}

ChatNewsCell::ChatNewsCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void ChatNewsCell::didCreate()
{
    kit::TableViewCell::didCreate();
    auto bounds = contentView()->bounds();
    // The bubble starts under the 40-point time line. A content view shorter than that gives it
    // zero height rather than a negative one, and the flexible height lets it grow with the row.
    m_chatnewview
        = ChatNewView::create({ 0, kTimeLineHeight, bounds.width(), std::max(0.0, bounds.height() - kTimeLineHeight) });
    m_chatnewview->setAutoresizingMask(kit::View::FlexibleHeight | kit::View::FlexibleBottomMargin);
    contentView()->addSubview(m_chatnewview);
    double width = kit::Screen::mainScreen().bounds().width();
    m_time = CustomTools::allocLabelWithFrame({ 0, 0, width, kTimeLineHeight }, 1, 14, {}, kit::Color::white(0.5));
    contentView()->addSubview(m_time);
}

double ChatNewsCell::getCellHeightWithMsg(const MessageItem& message)
{
    // A bubble of 55 points, for example, makes a row of 55 + 10 + 40 = 105.
    return ChatNewView::getCellHeightWithMsg(message) + kSpaceBelow + kTimeLineHeight;
}

double ChatNewsCell::estimatedCellHeightWithMsg(const std::shared_ptr<MessageItem>& message)
{
    return ChatNewView::estimatedCellHeightWithMsg(message) + kSpaceBelow + kTimeLineHeight;
}

void ChatNewsCell::updateCellWithNews(const MessageItem& message)
{
    m_chatnewview->updateContentWithNews(message);
    // A message without a time passes an empty string to the time formatter.
    m_time->setText(CustomTools::showWXTime(message.time.value_or("")));
}

}
