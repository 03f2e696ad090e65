/*
 * Runs the full-screen photo browser. The constructor keeps the list and the requested page.
 * didCreate builds the paging tile scroll view and the page dots, then calls addPhoto. addPhoto
 * clamps the page, sizes the strip to one screen width per photo and asks for tiles. The scroll
 * view calls pageView for each page it needs, passing back image views that left the screen, and
 * reports the end of each swipe so the dots follow. A tap on any page calls tapAction, which
 * removes the browser.
 */
#include "View/CustomView/BigPhotoView.h"

#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Model/User/Photo.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace zun {

std::shared_ptr<BigPhotoView> BigPhotoView::create(const std::optional<PhotoList>& dataList, int currentPage)
{
    // A missing list becomes an empty one, giving zero pages.
    return kit::View::make<BigPhotoView>(dataList.value_or(PhotoList {}), currentPage);
}

BigPhotoView::BigPhotoView(PhotoList dataList, int currentPage)
    : kit::View(kit::Screen::mainScreen().bounds())
    , m_dataList(std::move(dataList))
    , m_currentpage(currentPage)
{
}

std::string BigPhotoView::loadAddress(const Photo& photo)
{
    // A photo with no address is escaped as an empty string.
    return kit::percentEscapeURL(photo.img_url.value_or(""));
}

void BigPhotoView::didCreate()
{
    kit::View::didCreate();
    const auto size = kit::Screen::mainScreen().bounds().size;
    setBackgroundColor(kit::Color::black());

    m_scrollView = kit::TileScrollView::create({ 0, 0, size.width, size.height });
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(kit::Color::clear());
    m_scrollView->setDelegate(std::static_pointer_cast<kit::ScrollViewDelegate>(self<BigPhotoView>()));
    // Tiles are laid out from the screen width and size, matching the paging step of one screen
    // width.
    m_scrollView->setTileLayout(0, size.width, size);
    m_scrollView->setTileMaker(kit::TileKeeper::makerFor(self<BigPhotoView>(), &BigPhotoView::pageView));
    addSubview(m_scrollView);

    m_pageControl = kit::PageControl::create({ 0, size.height - 25, size.width, 25 });
    m_pageControl->setPageControlStyle(5);
    m_pageControl->setPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_up"));
    m_pageControl->setCurrentPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_down"));
    addSubview(m_pageControl);

    addPhoto(m_dataList);
}

void BigPhotoView::addPhoto(const PhotoList& dataList)
{
    const auto size = m_scrollView->bounds().size;
    m_dataList = dataList;
    const auto count = static_cast<int>(m_dataList.size());
    // A page outside the list would open on black beyond the last photo.
    m_currentpage = std::clamp(m_currentpage, 0, std::max(count - 1, 0));
    m_pageControl->setNumberOfPages(count);
    m_pageControl->setCurrentPage(m_currentpage);
    // Four photos on a 375-point screen make a strip 1500 wide.
    m_scrollView->setContentSize({ size.width * count, size.height });
    // The strip moves to the photo first, so that the first pages made (and loaded) are the
    // ones around it rather than the first photos.
    m_scrollView->setContentOffset({ size.width * m_currentpage, 0 });
    m_scrollView->reloadTiles(m_dataList.size());
}

std::shared_ptr<kit::View> BigPhotoView::pageView(std::size_t index, std::shared_ptr<kit::View> reused)
{
    auto page = std::dynamic_pointer_cast<kit::ImageView>(reused);
    if (!page) {
        page = kit::ImageView::create(kit::Rect {});
        page->setContentMode(kit::ViewContentMode::ScaleAspectFit);
        page->setUserInteractionEnabled(true);
        // The tap action is held by the page, which the browser itself contains; a weak capture
        // avoids a cycle that would keep the browser alive after it closes.
        std::weak_ptr<BigPhotoView> weak = self<BigPhotoView>();
        auto tap = kit::TapGestureRecognizer::create();
        tap->addAction([weak](kit::GestureRecognizer&) {
            if (auto strong = weak.lock())
                strong->tapAction();
        });
        page->addGestureRecognizer(tap);
    }
    // An index past the list or a null photo loads from an empty address.
    const auto& photo = index < m_dataList.size() ? m_dataList[index] : nullptr;
    RemoteImage::setImageOfReusedViewWithURL(page, photo ? loadAddress(*photo) : std::string {});
    return page;
}

void BigPhotoView::tapAction()
{
    // The strong reference keeps the browser alive while it removes itself, since its superview
    // may hold the last owner.
    auto keep = self<BigPhotoView>();
    m_scrollView->removeFromSuperview();
    removeFromSuperview();
}

void BigPhotoView::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    // The guard avoids dividing by zero; an offset of 750 on a 375-wide view gives page 2.
    const double width = scrollView.bounds().width();
    if (width > 0)
        m_pageControl->setCurrentPage(static_cast<int>(std::floor(scrollView.contentOffset().x / width)));
}

}
