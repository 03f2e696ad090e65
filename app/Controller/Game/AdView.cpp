/*
 * Shows ads as paged pictures in a tile scroll view, keeps the caption and page dots in step with
 * the swipe, and turns a tap into a pushed screen. didCreate builds the scroll view, the caption
 * strip and the dots. setAdViewContentWithArray adds ads and reloads the tiles, and pageView is
 * the maker the scroll view calls for each page it needs. A tap reads the current dot to pick the
 * ad, then its link decides: a keyword first, then a video id, else the detail page behind the
 * login gate. Every push goes through hostScreen, which prefers the selected tab's visible screen
 * over the owner.
 */
#include "Controller/Game/AdView.h"

#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/CustomTabBarController.h"
#include "Controller/Game/AdvDetailViewController.h"
#include "Controller/Game/SearchResultViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Model/Video/AdvItem.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <cmath>

namespace zun {

namespace {

// The piece after the last occurrence of the marker; none when the link holds none.
std::optional<std::string> pieceAfterLast(const std::string& link, std::string_view marker)
{
    // rfind makes the last marker win, and the whole rest of the link is taken: "go?vid=12" gives
    // "12".
    auto at = link.rfind(marker);
    if (at == std::string::npos)
        return std::nullopt;
    // A marker at the very end gives an empty piece, not none, so "x?vid=" still counts as naming
    // a video.
    return link.substr(at + marker.size());
}

}

std::shared_ptr<AdView> AdView::create(kit::Rect frame)
{
    return kit::View::make<AdView>(frame);
}

AdView::AdView(kit::Rect frame)
    : kit::View(frame)
{
}

void AdView::didCreate()
{
    kit::View::didCreate();
    auto size = bounds().size;
    // Each page is one banner width, which is what lets scrollViewDidEndDecelerating turn an
    // offset into a page index by dividing.
    m_scrollView = kit::TileScrollView::create({ 0, 0, size.width, size.height });
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(kit::Color::clear());
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setDelegate(self<AdView>());
    // The tap is caught on the scroll view, not on each picture, so reused picture tiles need no
    // target of their own.
    m_scrollView->addGestureRecognizer(kit::TapGestureRecognizer::create(self<AdView>(), &AdView::tapGestureAction));
    m_scrollView->setTileLayout(0, size.width, size);
    m_scrollView->setTileMaker(kit::TileKeeper::makerFor(self<AdView>(), &AdView::pageView));
    addSubview(m_scrollView);

    // The 20-point strip along the bottom holds the name in its left half and the dots in its
    // right half.
    auto caption = kit::View::create({ 0, size.height - 20, size.width, 20 });
    caption->setBackgroundColor(kit::Color::rgb255(10, 10, 2, 0.5));
    m_des = kit::Label::create({ 0, 0, size.width / 2, 20 });
    m_des->setTextAlignment(kit::TextAlignment::Left);
    m_des->setFont(kit::Font::systemFont(14));
    m_des->setTextColor(kit::Color::whiteColor());
    caption->addSubview(m_des);
    m_pageControl = kit::PageControl::create({ size.width / 2, 0, size.width / 2, 20 });
    m_pageControl->setPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_up"));
    m_pageControl->setCurrentPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_down"));
    caption->addSubview(m_pageControl);
    addSubview(caption);
}

void AdView::setAdViewContentWithArray(const std::vector<std::shared_ptr<AdvItem>>& list)
{
    // Returning early leaves the placeholder, dots and content size untouched.
    if (list.empty())
        return;
    auto size = m_scrollView->bounds().size;
    // The ads are appended, so a second call adds its pages after those already held.
    m_dataList.insert(m_dataList.end(), list.begin(), list.end());
    m_placeholder = CustomTools::getLocalImageWithName("test5");
    m_pageControl->setNumberOfPages(static_cast<int>(m_dataList.size()));
    // For example, a 320-wide banner holding 4 ads gets a content width of 1280.
    m_scrollView->setContentSize({ size.width * static_cast<double>(m_dataList.size()), size.height });
    // The view goes back to the first page so it matches the caption, which is set from the front
    // ad.
    m_scrollView->setContentOffset({ 0, 0 });
    m_scrollView->reloadTiles(m_dataList.size());
    m_des->setText(m_dataList.front() ? m_dataList.front()->name.value_or("") : "");
}

std::shared_ptr<kit::View> AdView::pageView(std::size_t index, std::shared_ptr<kit::View> reused) const
{
    auto picture = std::dynamic_pointer_cast<kit::ImageView>(reused);
    if (!picture)
        picture = kit::ImageView::create(kit::Rect {});
    // An index past the list or a null ad gives an empty address, passed along with the
    // placeholder.
    const auto& ad = index < m_dataList.size() ? m_dataList[index] : nullptr;
    RemoteImage::setImageOfReusedViewWithURL(
        picture, ad && ad->image ? kit::percentEscapeURL(*ad->image) : std::string {}, m_placeholder);
    return picture;
}

void AdView::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    double width = scrollView.bounds().width();
    // Before layout the width can be zero; the guard avoids dividing by it.
    if (width <= 0)
        return;
    // For example, an offset of 650 in a 320-wide banner gives floor(2.03) = 2, the third page.
    int page = static_cast<int>(std::floor(scrollView.contentOffset().x / width));
    m_pageControl->setCurrentPage(page);
    // The dots always move, but the caption changes only for a listed, non-null ad.
    if (page >= 0 && static_cast<std::size_t>(page) < m_dataList.size() && m_dataList[static_cast<std::size_t>(page)])
        m_des->setText(m_dataList[static_cast<std::size_t>(page)]->name.value_or(""));
}

std::optional<std::string> AdView::keywordOfLink(const std::string& link)
{
    auto piece = pieceAfterLast(link, "keyword=");
    if (!piece)
        return std::nullopt;
    // A keyword whose escapes do not decode is searched as it stands.
    return kit::percentDecode(*piece).value_or(*piece);
}

std::optional<std::string> AdView::videoIdOfLink(const std::string& link)
{
    return pieceAfterLast(link, "vid=");
}

std::shared_ptr<BaseViewController> AdView::hostScreen() const
{
    if (auto visible = CustomTabBarController::visibleScreen())
        return visible;
    return m_owner.lock();
}

void AdView::push(const std::shared_ptr<kit::ViewController>& screen) const
{
    auto host = hostScreen();
    // Without a host screen or a navigation controller, push does nothing.
    auto navigation = host ? host->navigationController() : nullptr;
    if (!navigation)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void AdView::tapGestureAction()
{
    // A negative current page is clamped to 0 before it is used as an index.
    auto index = static_cast<std::size_t>(std::max(m_pageControl->currentPage(), 0));
    if (index >= m_dataList.size() || !m_dataList[index])
        return;
    const auto& ad = m_dataList[index];
    // A missing link counts as empty, which names neither a keyword nor a video, so it falls
    // through to the detail page.
    const std::string link = ad->link.value_or("");
    // Keywords are checked first, so a link naming both opens the search results.
    if (auto keyword = keywordOfLink(link)) {
        auto results = SearchResultViewController::create();
        results->setSearchType(SearchResultViewController::kGameVideos);
        results->setKeywords(*keyword);
        push(results);
        return;
    }
    if (auto vid = videoIdOfLink(link)) {
        auto player = GameVideoPlayerViewController::create();
        player->setVideoTitle(ad->name);
        player->setVid(*vid);
        push(player);
        return;
    }
    auto host = hostScreen();
    if (!host)
        return;
    // The pending login block holds the banner only weakly and does nothing if the banner is gone
    // by then.
    std::weak_ptr<AdView> weak = self<AdView>();
    host->checkWhetherLoginWithBlock([weak] {
        auto strong = weak.lock();
        if (!strong)
            return;
        // The ad is read again: the dots may have moved while the gate was open.
        auto current = static_cast<std::size_t>(std::max(strong->m_pageControl->currentPage(), 0));
        if (current >= strong->m_dataList.size())
            return;
        auto page = AdvDetailViewController::create();
        page->setAdvItem(strong->m_dataList[current]);
        strong->push(page);
    });
}

}
