#pragma once
// The full-screen photo browser: a user's photos side by side on a paging scroll view over
// black, with page dots at the bottom. It shows at once on the photo it was opened on and
// fills in as the pictures arrive; a tap on a picture closes it. Only the page on screen
// and the one beside each side have a picture view (and a picture load), however many
// photos there are.

#include "kit/ui/TileScrollView.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class PageControl;
}

namespace zun {

class Photo;

class BigPhotoView : public kit::View, public kit::ScrollViewDelegate {
public:
    using PhotoList = std::vector<std::shared_ptr<Photo>>;

    // The browser on the photos, first showing the one at currentPage. The opener sets its
    // frame (the whole screen) and adds it to its view.
    [[nodiscard]] static std::shared_ptr<BigPhotoView> create(
        const std::optional<PhotoList>& dataList, int currentPage);

    // The escaped address a photo is loaded from. The photo keeps its address as given:
    // escaping it in place would escape it again at the next showing ("%20", "%2520").
    [[nodiscard]] static std::string loadAddress(const Photo& photo);

    // Shows the photos as the pages, one per photo; views are made for the pages around the
    // current one.
    void addPhoto(const PhotoList& dataList);
    // Closes the browser.
    void tapAction();

    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    [[nodiscard]] const std::shared_ptr<kit::TileScrollView>& scrollView() const { return m_scrollView; }
    [[nodiscard]] const std::shared_ptr<kit::PageControl>& pageControl() const { return m_pageControl; }
    [[nodiscard]] int currentpage() const { return m_currentpage; }

protected:
    friend class kit::View;
    BigPhotoView(PhotoList dataList, int currentPage);
    void didCreate() override;

private:
    [[nodiscard]] std::shared_ptr<kit::View> pageView(std::size_t index, std::shared_ptr<kit::View> reused);

    PhotoList m_dataList;
    std::shared_ptr<kit::TileScrollView> m_scrollView;
    std::shared_ptr<kit::PageControl> m_pageControl;
    int m_currentpage;
};

}
