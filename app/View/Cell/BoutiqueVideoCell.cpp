/*
 * A table row that shows two BoutiqueVideoView halves side by side, each sized from the main
 * screen's width. didCreate builds both halves before setLeftData or setRightData can fill them.
 */
#include "View/Cell/BoutiqueVideoCell.h"

#include "Model/Video/VideoItem.h"
#include "View/CustomView/BoutiqueVideoView.h"
#include "kit/ui/Screen.h"

namespace zun {

std::shared_ptr<BoutiqueVideoCell> BoutiqueVideoCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<BoutiqueVideoCell>(style, std::move(reuseIdentifier));
}

BoutiqueVideoCell::BoutiqueVideoCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

double BoutiqueVideoCell::halfWidth()
{
    // The two halves share the screen width less 20 points of margins, e.g. (375 - 20) / 2 =
    // 177.5.
    return (kit::Screen::mainScreen().bounds().width() - 20) / 2;
}

double BoutiqueVideoCell::rowHeight()
{
    return halfWidth() * 9 / 16 + BoutiqueVideoView::kTextHeight;
}

void BoutiqueVideoCell::didCreate()
{
    kit::TableViewCell::didCreate();
    const double w = halfWidth();
    const double h = rowHeight();
    // Three gaps of 20/3 (left, middle, right) plus two halves add up to the screen width.
    m_left = BoutiqueVideoView::create({ 20.0 / 3, 0, w, h });
    m_right = BoutiqueVideoView::create({ w + 40.0 / 3, 0, w, h });
    for (const auto& half : { m_left, m_right }) {
        half->setAutoresizingMask(kit::View::FlexibleBottomMargin);
        contentView()->addSubview(half);
    }
}

void BoutiqueVideoCell::setLeftData(const std::shared_ptr<VideoItem>& data)
{
    fill(*m_left, data);
}

void BoutiqueVideoCell::setRightData(const std::shared_ptr<VideoItem>& data)
{
    fill(*m_right, data);
}

void BoutiqueVideoCell::fill(BoutiqueVideoView& half, const std::shared_ptr<VideoItem>& data)
{
    // A missing item hides its half rather than showing stale content.
    half.setHidden(!data);
    if (data)
        half.updateContentViewWithData(data);
}

}
