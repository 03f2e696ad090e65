/*
 * Builds the fixed parts once in didCreate (the title, two rules and the page dots) laid out for
 * the players' row height, with the bottom rule and dots tied to the bottom edge. Each
 * configuration call runs newStrip, which replaces the scroll strip, sets its paged width and
 * resets the dots, and then adds one tile per item. The row is the strip's delegate, so the dots
 * follow the page the strip comes to rest on.
 */
#include "View/Cell/Reg_SelectInterestsCell.h"

#include "Common/CustomTools.h"
#include "Common/ScreenMetrics.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserObject.h"
#include "View/CustomView/ZunHotGameView.h"
#include "View/CustomView/ZunHotUserView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Screen.h"

#include <cmath>

namespace zun {

namespace {

std::shared_ptr<kit::View> rule(kit::Rect frame)
{
    auto view = kit::View::create(frame);
    view->setBackgroundColor(kit::Color::rgb255(241, 241, 241));
    return view;
}

// The page dots' style that draws the two pictures instead of coloured dots.
constexpr int kThumbStyle = 2;

}

std::shared_ptr<Reg_SelectInterestsCell> Reg_SelectInterestsCell::create(
    kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<Reg_SelectInterestsCell>(style, std::move(reuseIdentifier));
}

Reg_SelectInterestsCell::Reg_SelectInterestsCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void Reg_SelectInterestsCell::didCreate()
{
    kit::TableViewCell::didCreate();
    double width = screenWidth();
    // Laid out for the players' row; the bottom parts follow the row's real height.
    setFrame({ 0, 0, width, kUsersRowHeight });
    const auto& content = contentView();
    content->setFrame(bounds());
    content->setAutoresizesSubviews(true);
    double height = bounds().height();

    m_title = CustomTools::allocLabelWithFrame({ 10, 0, width - 10, 40 }, 0, 20, "", kit::Color::rgb255(153, 29, 17));
    m_title->setAutoresizingMask(kit::View::FlexibleBottomMargin);
    content->addSubview(m_title);
    content->addSubview(rule({ 5, 40, width - 10, 1 }));
    auto bottomRule = rule({ 5, height - 25, width - 10, 1 });
    bottomRule->setAutoresizingMask(kit::View::FlexibleTopMargin);
    content->addSubview(bottomRule);

    m_pageControl = kit::PageControl::create({ 0, height - 25, width, 25 });
    m_pageControl->setAutoresizingMask(kit::View::FlexibleTopMargin);
    m_pageControl->setPageControlStyle(kThumbStyle);
    m_pageControl->setPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_up"));
    m_pageControl->setCurrentPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_down"));
    content->addSubview(m_pageControl);
}

void Reg_SelectInterestsCell::newStrip(const std::string& title, double stripHeight, std::size_t count, int perPage)
{
    double width = screenWidth();
    m_title->setText(title);
    // Removing the old strip keeps a reconfigured row from stacking strips and their tiles.
    if (m_scroll)
        m_scroll->removeFromSuperview();
    // The strip starts at the title's bottom, 40.
    m_scroll = kit::ScrollView::create({ 0, m_title->frame().maxY(), width, stripHeight });
    m_scroll->setPagingEnabled(true);
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setDelegate(std::static_pointer_cast<kit::ScrollViewDelegate>(self<Reg_SelectInterestsCell>()));
    contentView()->addSubview(m_scroll);
    // Pages round up: 7 players at six a page make 2 pages; no items make 0 pages and a content
    // width of zero.
    auto pages = static_cast<int>(std::ceil(static_cast<double>(count) / perPage));
    m_scroll->setContentSize({ width * pages, 0 });
    m_pageControl->setNumberOfPages(pages);
    m_pageControl->setCurrentPage(0);
}

void Reg_SelectInterestsCell::setZunHotUsersWithItem(const std::shared_ptr<HotUserObject>& item)
{
    const auto* users = item && item->body ? &*item->body : nullptr;
    newStrip("Zun红人", kUsersStripHeight, users ? users->size() : 0, kUsersPerPage);
    double width = screenWidth();
    double tile = width / 3;
    for (std::size_t i = 0; users && i < users->size(); ++i) {
        // Each page holds two rows of three. Item 7 lands in column 1 of page 1 (x = tile + width)
        // in the first row (y 0); item 4 lands in column 1 of page 0, second row (y 90).
        double x = static_cast<double>(i % 3) * tile + static_cast<double>(i / 6) * width;
        double y = static_cast<double>((i % 6) / 3) * 90;
        auto view = ZunHotUserView::create({ x, y, tile, 90 });
        view->setHotUserWithItem((*users)[i]);
        m_scroll->addSubview(view);
    }
    // Brings the strip back to the first page, to match the dots that newStrip reset.
    m_scroll->setContentOffset({ 0, 0 });
}

void Reg_SelectInterestsCell::setZunHotGamesWithItem(const std::shared_ptr<HotGameObject>& item)
{
    const auto* games = item && item->body ? &*item->body : nullptr;
    newStrip("祖诺热门游戏", kGamesStripHeight, games ? games->size() : 0, kGamesPerPage);
    double width = screenWidth();
    double tile = width / 3;
    for (std::size_t i = 0; games && i < games->size(); ++i) {
        // Each page holds one row of three, so item 4 lands at x = tile + width.
        double x = static_cast<double>(i % 3) * tile + static_cast<double>(i / 3) * width;
        auto view = ZunHotGameView::create({ x, 0, tile, kGamesStripHeight });
        view->setHotGameWithItem((*games)[i]);
        m_scroll->addSubview(view);
    }
    m_scroll->setContentOffset({ 0, 0 });
}

void Reg_SelectInterestsCell::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    // The page is the offset's x over the screen width, truncated; an offset of twice the width
    // gives page 2.
    m_pageControl->setCurrentPage(static_cast<int>(scrollView.contentOffset().x / screenWidth()));
}

}
