#include "View/CustomView/CommentDisplayView.h"

#include "Common/CustomTools.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "View/CustomView/CommentLabel.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

namespace zun {

namespace {

constexpr double kLineGap = 5;
constexpr double kInset = 5;
constexpr double kTop = 10;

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
    if (auto picture = CustomTools::getLocalImageWithName("commentBG"))
        bubble = picture->resizableImageWithCapInsets({ 5, 5, 5, 20 });
    m_bgView = kit::ImageView::create(bounds());
    m_bgView->setImage(std::move(bubble));
    m_bgView->setUserInteractionEnabled(true);
    m_bgView->setAutoresizingMask(kit::View::FlexibleWidth | kit::View::FlexibleHeight);
    addSubview(m_bgView);
}

double CommentDisplayView::getCommentDisplayViewHeigh(const std::optional<CommentList>& comments)
{
    double height = 0;
    if (comments) {
        for (const auto& comment : *comments)
            height += CommentLabel::getCommentLabelHeightWithObject(comment.get()) + kLineGap;
    }
    return height > 0 ? height + 15 : 0;
}

void CommentDisplayView::displayComment(const std::optional<CommentList>& comments)
{
    for (auto subviews = m_bgView->subviews(); const auto& line : subviews)
        line->removeFromSuperview();
    m_lastFrame = {};
    if (!comments)
        return;
    const double width = bounds().width() - 2 * kInset;
    const auto row = static_cast<std::size_t>(tag() < 0 ? 0 : tag());
    for (std::size_t i = 0; i < comments->size(); ++i) {
        auto line = CommentLabel::create({ kInset, kTop, width, 0 }, (*comments)[i], i, row);
        if (m_lastFrame.height() != 0)
            line->setFrame({ kInset, m_lastFrame.maxY() + kLineGap, width, line->frame().height() });
        m_bgView->addSubview(line);
        m_lastFrame = line->frame();
    }
}

}
