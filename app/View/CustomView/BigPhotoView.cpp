#include "View/CustomView/BigPhotoView.h"

#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Model/User/Photo.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"

#include <cmath>

namespace zun {

std::shared_ptr<BigPhotoView> BigPhotoView::create(const std::optional<PhotoList>& dataList, int currentPage)
{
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
    return kit::percentEscapeURL(photo.img_url.value_or(""));
}

void BigPhotoView::didCreate()
{
    kit::View::didCreate();
    const auto size = kit::Screen::mainScreen().bounds().size;
    setBackgroundColor(kit::Color::black());

    m_scrollView = kit::ScrollView::create({ 0, 0, size.width, size.height });
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(kit::Color::clear());
    m_scrollView->setDelegate(std::static_pointer_cast<kit::ScrollViewDelegate>(self<BigPhotoView>()));
    m_scrollView->setContentSize({ size.width * static_cast<double>(m_dataList.size()), size.height });
    addSubview(m_scrollView);

    m_pageControl = kit::PageControl::create({ 0, size.height - 25, size.width, 25 });
    m_pageControl->setPageControlStyle(5);
    m_pageControl->setPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_up"));
    m_pageControl->setCurrentPageIndicatorImage(CustomTools::getLocalImageWithName("register_page_down"));
    m_pageControl->setNumberOfPages(static_cast<int>(m_dataList.size()));
    addSubview(m_pageControl);

    addPhoto(m_dataList);
    m_scrollView->setContentOffset({ m_currentpage * size.width, 0 });
    m_pageControl->setCurrentPage(m_currentpage);
}

void BigPhotoView::addPhoto(const PhotoList& dataList)
{
    const auto size = kit::Screen::mainScreen().bounds().size;
    std::weak_ptr<BigPhotoView> weak = self<BigPhotoView>();
    for (std::size_t i = 0; i < dataList.size(); ++i) {
        auto page = kit::ImageView::create({ size.width * static_cast<double>(i), 0, size.width, size.height });
        page->setContentMode(kit::ViewContentMode::ScaleAspectFit);
        page->setUserInteractionEnabled(true);
        if (dataList[i])
            RemoteImage::setImageWithURL(page, loadAddress(*dataList[i]));
        auto tap = kit::TapGestureRecognizer::create();
        tap->addAction([weak](kit::GestureRecognizer&) {
            if (auto strong = weak.lock())
                strong->tapAction();
        });
        page->addGestureRecognizer(tap);
        m_scrollView->addSubview(page);
    }
}

void BigPhotoView::tapAction()
{
    auto keep = self<BigPhotoView>();
    m_scrollView->removeFromSuperview();
    removeFromSuperview();
}

void BigPhotoView::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    const double width = scrollView.bounds().width();
    if (width > 0)
        m_pageControl->setCurrentPage(static_cast<int>(std::floor(scrollView.contentOffset().x / width)));
}

}
