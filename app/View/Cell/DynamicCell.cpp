/*
 * Builds and fills the row of one dynamic. The static height functions add up the same parts that
 * didCreate lays out: a 16:9 thumbnail of width w, the row text capped at 50 points, a 5-point
 * gap, the comment block and 86 fixed points. didCreate places every part at a starting position.
 * updateCellWithDynamicItem then sizes the title to the item's text, restacks the parts under it
 * through updateSubViewFrame, and places the comment block and the timeline last, because both
 * depend on where the button ended up.
 */
#include "View/Cell/DynamicCell.h"

#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Common/ShownNumber.h"
#include "Model/Dynamic/DynamicItem.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/CommentDisplayView.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <algorithm>

namespace zun {

namespace {

// The accent red of the author's name, also used for the 评论 button's title.
const kit::Color kNameColor = kit::Color::rgb255(154, 26, 17);
const kit::Color kGrey = kit::Color::white(0.5);
constexpr double kHeadSide = 55;
// Serves both as the height of the box the text is measured in and as the cap on the measured
// height.
constexpr double kTextLimit = 50;
constexpr float kTextFontSize = 14;
// The fixed parts of a row: the name line, the gaps, the game line and the button.
constexpr double kFixedHeight = 86;

// The width of the text and the thumbnail.
double contentWidth()
{
    // Text and thumbnail start at x 70 and end 10 points short of the right edge; on a 375-point
    // screen this is 295.
    return screenWidth() - 80;
}

}

std::shared_ptr<DynamicCell> DynamicCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<DynamicCell>(style, std::move(reuseIdentifier));
}

DynamicCell::DynamicCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

std::string DynamicCell::rowText(const DynamicItem& item)
{
    // The kind is the leading integer of d_type, read from an empty string when d_type is absent;
    // any kind but 1 or 2 gives an empty text.
    switch (kit::leadingInt32(item.d_type.value_or(""))) {
    case 1:
        return item.content.value_or("") + "【" + item.title.value_or("") + "】";
    case 2:
        return "给视频【" + item.title.value_or("") + "】" + item.content.value_or("");
    default:
        return {};
    }
}

double DynamicCell::rowTextHeight(const DynamicItem& item)
{
    const double w = contentWidth();
    // The lambda runs only when measuredText holds no height for width w; a text measuring 51
    // points is kept as 50.
    return keptOrMeasured(item.measuredText, w, [&] {
        const double height = CustomTools::getSizeWithText(rowText(item), { w, kTextLimit }, kTextFontSize).height();
        return std::min(height, kTextLimit);
    });
}

double DynamicCell::getCellHeightWithDynamicItem(const DynamicItem& item)
{
    const double w = contentWidth();
    // Worked example for a 375-point screen, a 17-point text and a comment block of height 0:
    // 165.9375 + 17 + 5 + 0 + 86 = 273.9375.
    return w * 9 / 16 + rowTextHeight(item) + 5 + CommentDisplayView::getCommentDisplayViewHeigh(item.comment)
        + kFixedHeight;
}

double DynamicCell::estimatedCellHeightWithDynamicItem(const DynamicItem& item)
{
    const double w = contentWidth();
    // Only the first two kinds have a text.
    const int kind = kit::leadingInt32(item.d_type.value_or(""));
    const double oneLine = kind == 1 || kind == 2 ? CustomTools::getLineHeightWithFontSize(kTextFontSize) : 0;
    // A height already kept for this width wins. Otherwise kinds 1 and 2 count as one line of the
    // 14-point font and other kinds as 0, capped at 50 like the exact height.
    const double text = keptHeightAt(item.measuredText, w).value_or(std::min(oneLine, kTextLimit));
    return w * 9 / 16 + text + 5 + CommentDisplayView::estimatedHeightOf(item.comment) + kFixedHeight;
}

void DynamicCell::didCreate()
{
    kit::TableViewCell::didCreate();
    const double width = screenWidth();
    const double w = contentWidth();
    auto& content = *contentView();
    // Every part but the separator keeps its top offset as the row's height changes.
    const unsigned bottomMargin = kit::View::FlexibleBottomMargin;

    // Gets its frame only when an item is shown, because its length depends on the item.
    m_verticalLine = kit::View::create();
    m_verticalLine->setBackgroundColor(kit::Color::white(241.0 / 255));
    m_verticalLine->setAutoresizingMask(bottomMargin);
    content.addSubview(m_verticalLine);

    m_headView = UserHeadView::create({ 7.5, 10, kHeadSide, kHeadSide }, UserHeadView::Normal);
    m_headView->setAutoresizingMask(bottomMargin);
    content.addSubview(m_headView);

    m_userName = CustomTools::allocLabelWithFrame({ 70, 8, 130, 20 }, 0, 17, {}, kNameColor);
    m_userName->setAutoresizingMask(bottomMargin);
    content.addSubview(m_userName);

    m_time = CustomTools::allocLabelWithFrame({ 200, 10, width - 210, 18 }, 2, 14, {}, kGrey);
    m_time->setAutoresizingMask(bottomMargin);
    content.addSubview(m_time);

    m_title = CustomTools::allocLabelWithFrame({ 70, 28, w, 20 }, 0, kTextFontSize, {}, kit::Color::black());
    m_title->setAutoresizingMask(bottomMargin);
    content.addSubview(m_title);

    // These positions are provisional; updateSubViewFrame redoes the vertical ones once the title
    // has its real height.
    m_game = GameVideoView::create({ 70, m_title->frame().maxY() + 3, w, w * 9 / 16 });
    m_game->setAutoresizingMask(bottomMargin);
    content.addSubview(m_game);

    m_gameName = CustomTools::allocLabelWithFrame({ 70, m_game->frame().maxY(), w / 2, 20 }, 0, 12, {}, kGrey);
    m_gameName->setAutoresizingMask(bottomMargin);
    content.addSubview(m_gameName);

    m_others = CustomTools::allocLabelWithFrame({ 70 + w / 2, m_game->frame().maxY(), w / 2, 20 }, 2, 12, {}, kGrey);
    m_others->setAutoresizingMask(bottomMargin);
    content.addSubview(m_others);

    // 60 wide and 10 points from the right edge, 5 points under the game line.
    m_comment = CustomTools::allocButtonWithFrame(
        { width - 70, m_others->frame().maxY() + 5, 60, 20 }, nullptr, nullptr, "评论", kNameColor, 14);
    m_comment->setImage(CustomTools::getLocalImageWithName("comment"));
    m_comment->setTitleEdgeInsets({ 0, 0, 0, -10 });
    m_comment->setImageEdgeInsets({ 0, -5, 0, 0 });
    m_comment->setAutoresizingMask(bottomMargin);
    content.addSubview(m_comment);

    // The height the row was created with; the flexible top margin then keeps the separator at the
    // bottom as the row's height changes.
    const double rowHeight = bounds().height();
    auto separator = kit::View::create({ 70, rowHeight - 0.5, w, 1 });
    separator->setBackgroundColor(kit::Color::white(237.0 / 255));
    separator->setAutoresizingMask(kit::View::FlexibleTopMargin);
    content.addSubview(separator);
}

void DynamicCell::updateCellWithDynamicItem(
    const std::shared_ptr<DynamicItem>& item, std::size_t index, std::size_t count)
{
    // m_item is set even to null; a null item then leaves every subview as the previous item
    // filled it.
    m_item = item;
    if (!item)
        return;
    m_headView->setHeadImageWithUrl(item->userface);
    m_headView->setUid(item->uid);
    m_headView->setNickname(item->nickname);

    m_userName->setText(item->nickname.value_or(""));
    m_time->setText(CustomTools::convertTimeStamp(item->create_time.value_or("")));

    m_title->setText(rowText(*item));
    auto titleFrame = m_title->frame();
    // Must happen before updateSubViewFrame, which stacks everything from the title's bottom.
    titleFrame.size.height = rowTextHeight(*item) + 3;
    m_title->setFrame(titleFrame);

    m_gameName->setText(item->game.value_or(""));
    m_game->setTitle(item->title);
    m_game->setVid(item->vid);
    m_game->setVideoUrl(item->url);
    m_game->setGameViewThumbWithUrl(item->video_img.value_or(""));
    // A flower sent on the video page then counts in this item.
    m_game->setVideoObj(item);
    m_game->setGameVideoDuration(item->length);

    setOthersTextWithFlower(item->flower, item->pop);
    updateSubViewFrame();

    const double blockHeight = CommentDisplayView::getCommentDisplayViewHeigh(item->comment);
    // The block is made on the first item with comments and reused after that, tagged with the row
    // index and as wide as the thumbnail. It sits under the button, so the button must already be
    // in place; an item with no comments removes the block.
    if (item->comment && !item->comment->empty()) {
        if (!m_commentDisplayView) {
            m_commentDisplayView = CommentDisplayView::create();
            m_commentDisplayView->setAutoresizingMask(kit::View::FlexibleBottomMargin);
            contentView()->addSubview(m_commentDisplayView);
        }
        m_commentDisplayView->setTag(static_cast<int>(index));
        m_commentDisplayView->setFrame(
            { m_userName->frame().minX(), m_comment->frame().maxY(), m_game->frame().width(), blockHeight });
        m_commentDisplayView->displayComment(item->comment);
    } else if (m_commentDisplayView) {
        m_commentDisplayView->removeFromSuperview();
        m_commentDisplayView = nullptr;
    }

    // The line runs from the head down past the row's bottom into the next row's line; the
    // last row's line stops short of its bottom edge.
    double lineHeight = blockHeight + m_game->frame().height() + kFixedHeight + m_title->frame().height() - kHeadSide;
    // The line starts at the head's bottom, y 65, so it ends at text + thumbnail + block + 99,
    // which is 8 points past the row height of text + thumbnail + block + 91. The last row's line
    // ends 47 above that height. The count > 0 test keeps count - 1 from wrapping round.
    if (count > 0 && index == count - 1)
        lineHeight -= kHeadSide;
    // x is 70 / 2 = 35, the middle of the head: 7.5 + 55 / 2.
    m_verticalLine->setFrame({ m_userName->frame().minX() / 2, m_headView->frame().maxY(), 2, lineHeight });
}

void DynamicCell::setOthersTextWithFlower(int flower, int popularity)
{
    m_others->setText("鲜花:" + ShownNumber::count(flower) + "  人气:" + ShownNumber::count(popularity));
}

void DynamicCell::updateSubViewFrame()
{
    // Only y changes; each view keeps its x and size.
    auto move = [](const std::shared_ptr<kit::View>& view, double y) {
        auto frame = view->frame();
        frame.origin.y = y;
        view->setFrame(frame);
    };
    move(m_game, m_title->frame().maxY() + 3);
    move(m_gameName, m_game->frame().maxY());
    // The counts share the game name's line, so they take that label's top instead of going under
    // it.
    move(m_others, m_gameName->frame().minY());
    // The button ends at text + thumbnail + 79, so a comment block under it ends 12 points above
    // the row height given by getCellHeightWithDynamicItem.
    move(m_comment, m_others->frame().maxY() + 5);
}

}
