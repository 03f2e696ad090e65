/*
 * Shows a centred head with a nickname line below it. Each completed touch goes one of two ways.
 * If the head has both a uid and a nickname, the touch is passed on to the head. Otherwise
 * m_isSelected flips, and the mark made once in didCreate is attached over the head or removed,
 * writing is_follow as 1 or 0.
 */
#include "View/CustomView/ZunHotUserView.h"

#include "Common/CustomTools.h"
#include "Model/Game/HotUserItem.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace zun {

namespace {

// The nickname line starts at 65, right under the head (10 + 55).
constexpr double kHotUserHeadSide = 55;
constexpr double kHeadTop = 10;
constexpr double kNickHeight = 20;
constexpr float kNickFontSize = 14;

}

std::shared_ptr<ZunHotUserView> ZunHotUserView::create(kit::Rect frame)
{
    return kit::View::make<ZunHotUserView>(frame);
}

ZunHotUserView::ZunHotUserView(kit::Rect frame)
    : kit::View(frame)
{
}

void ZunHotUserView::didCreate()
{
    kit::View::didCreate();
    m_selectedView = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("register_icon_fans"));

    const double width = bounds().size.width;
    // The head is centred: for a 75-wide tile it sits at x = (75 - 55) / 2 = 10.
    m_headView = UserHeadView::create(
        { (width - kHotUserHeadSide) / 2, kHeadTop, kHotUserHeadSide, kHotUserHeadSide }, UserHeadView::Normal);
    // The tile takes the touches, so that it can choose between opening and selecting.
    m_headView->setUserInteractionEnabled(false);
    addSubview(m_headView);

    m_nick = CustomTools::allocLabelWithFrame(
        { 0, kHeadTop + kHotUserHeadSide, width, kNickHeight }, 1, kNickFontSize, {}, kit::Color::black());
    addSubview(m_nick);
}

void ZunHotUserView::setHotUserWithItem(std::shared_ptr<HotUserItem> item)
{
    m_data = std::move(item);
    // A null item passes no URL and an empty name.
    m_headView->setHeadImageWithUrl(m_data ? m_data->userface : std::nullopt);
    m_nick->setText(m_data ? m_data->nickname.value_or("") : std::string());
}

void ZunHotUserView::addSelectedView()
{
    // The mark is pinned to the head's top-left corner and keeps its own size.
    m_selectedView->setFrame({ { 0, 0 }, m_selectedView->frame().size });
    m_headView->addSubview(m_selectedView);
    if (m_data)
        m_data->is_follow = 1;
}

void ZunHotUserView::removeSelectedView()
{
    m_selectedView->removeFromSuperview();
    if (m_data)
        m_data->is_follow = 0;
}

void ZunHotUserView::touchesEnded(const kit::TouchSet& touches, const kit::Event* event)
{
    auto keep = self<ZunHotUserView>();
    kit::View::touchesEnded(touches, event);
    // The tile opens the user only when both uid and nickname are set; with either one missing, a
    // tap selects instead.
    if (m_headView->uid() && m_headView->nickname()) {
        // The head has interaction turned off, so its handler is called directly with the same
        // touches.
        m_headView->touchesEnded(touches, event);
        return;
    }
    m_isSelected = !m_isSelected;
    if (m_isSelected)
        addSelectedView();
    else
        removeSelectedView();
}

}
