/*
 * Builds the comment bubble and feeds its column of lines. didCreate stretches a bubble image
 * behind a tile column that calls lineAt for each line it needs. displayComment stores the thread,
 * measures each line once and lays out the column. lineAt fills a reused or new CommentLabel for a
 * position. The two static functions give the block's height for table rows, one by measuring each
 * line and one by estimating.
 */
#include "View/CustomView/CommentDisplayView.h"

#include "Common/CustomTools.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "View/CustomView/CommentLabel.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TileGridView.h"

namespace zun {

namespace {

constexpr double kLineGap = 5;
constexpr double kInset = 5;
constexpr double kTop = 10;

// One measured height per comment, in thread order; a null entry is passed on as a null pointer.
std::vector<double> lineHeights(const CommentDisplayView::CommentList& comments)
{
    std::vector<double> heights;
    heights.reserve(comments.size());
    for (const auto& comment : comments)
        heights.push_back(CommentLabel::getCommentLabelHeightWithObject(comment.get()));
    return heights;
}

}

std::shared_ptr<CommentDisplayView> CommentDisplayView::create(kit::Rect frame)
{
    return kit::View::make<CommentDisplayView>(frame);
}

CommentDisplayView::CommentDisplayView(kit::Rect frame)
    : kit::View(frame)
{
}

void CommentDisplayView::didCreate()
{
    kit::View::didCreate();
    setBackgroundColor(kit::Color::clear());
    std::shared_ptr<kit::Image> bubble;
    // Without the image the bubble stays empty; the cap insets keep the image's edges from
    // stretching as the block grows.
    if (auto picture = CustomTools::getLocalImageWithName("commentBG"))
        bubble = picture->resizableImageWithCapInsets({ 5, 5, 5, 20 });
    m_bgView = kit::ImageView::create(bounds());
    m_bgView->setImage(std::move(bubble));
    m_bgView->setUserInteractionEnabled(true);
    m_bgView->setAutoresizingMask(kit::View::FlexibleWidth | kit::View::FlexibleHeight);
    addSubview(m_bgView);

    m_lineGrid = kit::TileGridView::create(m_bgView->bounds());
    m_lineGrid->setAutoresizingMask(kit::View::FlexibleWidth | kit::View::FlexibleHeight);
    m_lineGrid->setTileMaker(kit::TileKeeper::makerFor(self<CommentDisplayView>(), &CommentDisplayView::lineAt));
    m_bgView->addSubview(m_lineGrid);
}

double CommentDisplayView::getCommentDisplayViewHeigh(const std::optional<CommentList>& comments)
{
    double height = 0;
    if (comments) {
        for (double line : lineHeights(*comments))
            height += line + kLineGap;
    }
    return height > 0 ? height + 15 : 0;
}

double CommentDisplayView::estimatedHeightOf(const std::optional<CommentList>& comments)
{
    double height = 0;
    if (comments) {
        for (const auto& comment : *comments)
            height += (comment ? CommentLabel::estimatedHeightOf(*comment) : 0) + kLineGap;
    }
    return height > 0 ? height + 15 : 0;
}

void CommentDisplayView::displayComment(const std::optional<CommentList>& comments)
{
    m_comments = comments.value_or(CommentList {});
    const double width = bounds().width() - 2 * kInset;
    // The column takes back every line it made and makes the ones that show again, each
    // for the comment now at its position.
    m_lineGrid->setColumnLayout({ kInset, kTop }, width, kLineGap, lineHeights(m_comments));
    // The last line's rectangle in the column, or an empty rectangle when there are no comments.
    m_lastFrame = m_comments.empty() ? kit::Rect {} : m_lineGrid->rectForTileAtIndex(m_comments.size() - 1);
}

std::shared_ptr<kit::View> CommentDisplayView::lineAt(std::size_t index, std::shared_ptr<kit::View> reused)
{
    // A position beyond the stored thread gets no view.
    if (index >= m_comments.size())
        return nullptr;
    // A negative tag is taken as row 0.
    const auto row = static_cast<std::size_t>(tag() < 0 ? 0 : tag());
    if (auto line = std::dynamic_pointer_cast<CommentLabel>(reused)) {
        line->showComment(m_comments[index], index, row);
        return line;
    }
    return CommentLabel::create({ kInset, kTop, bounds().width() - 2 * kInset, 0 }, m_comments[index], index, row);
}

}
