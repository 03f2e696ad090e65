// Every view that shows a picture from the server gets it decoded at its own size: a
// 5000 x 5000 PNG (100 MB decoded whole) for a game icon, a head or a photo-wall page comes
// out just large enough to cover the view's pixels, within the screen's, and the memory
// cache holds no more than that.

#include "Model/User/Photo.h"
#include "View/CustomView/BigPhotoView.h"
#include "View/CustomView/GameIconView.h"
#include "View/CustomView/UserHeadView.h"
#include "app/View/GameViewFixture.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TileScrollView.h"
#include "support/PngFiles.h"

#include <algorithm>
#include <cmath>
#include <functional>

using zun::RemoteImage;
using zun::test::StandInAnswer;

namespace {

class ServerPictureSizeTest : public zun::test::GameViewFixture {
protected:
    // The pixels a view of the size in points covers at the screen's scale.
    static std::pair<int, int> pixelsOf(kit::Size size)
    {
        double scale = kit::Screen::mainScreen().scale();
        return { static_cast<int>(std::ceil(size.width * scale)), static_cast<int>(std::ceil(size.height * scale)) };
    }
    // Whether the picture is the quartered one, whatever its size.
    static bool isQuartered(const std::shared_ptr<kit::Image>& image)
    {
        if (!image || image->pixelWidth() < 4 || image->pixelHeight() < 4)
            return false;
        int w = image->pixelWidth(), h = image->pixelHeight();
        return image->pixelAt(w / 4, h / 4) == zun::test::kQuarterColours[0]
            && image->pixelAt(3 * w / 4, 3 * h / 4) == zun::test::kQuarterColours[3];
    }
};

TEST_F(ServerPictureSizeTest, AHugePictureComesOutAtTheSizeOfTheViewThatShowsIt)
{
    struct Case {
        const char* what;
        // Makes the view, starts its load of the picture (by its full address or its path on
        // the media host, as the view takes it), and gives the image view that shows it.
        std::function<std::shared_ptr<kit::ImageView>(const std::string& address, const std::string& path)> show;
    };
    std::shared_ptr<zun::BigPhotoView> browser;
    const Case cases[] = {
        { "game icon",
            [&](const std::string& address, const std::string&) {
                auto icon = host(zun::GameIconView::create({ 10, 80, 57, 57 }));
                icon->setImageWithUrlString(address);
                return std::static_pointer_cast<kit::ImageView>(icon);
            } },
        { "head",
            [&](const std::string& address, const std::string&) {
                auto head = host(zun::UserHeadView::create({ 10, 80, 80, 80 }));
                head->setHeadImageWithUrl(address);
                return head->head();
            } },
        { "photo-wall page",
            [&](const std::string&, const std::string& path) {
                browser = zun::BigPhotoView::create(
                    zun::BigPhotoView::PhotoList { std::make_shared<zun::Photo>("1", path) }, 0);
                browser->setFrame(root->view()->bounds());
                root->view()->addSubview(browser);
                auto page = std::dynamic_pointer_cast<kit::ImageView>(browser->scrollView()->tileAtIndex(0));
                return page;
            } },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteImage::sharedImageCache()->removeAllObjects();
        std::string path = "/huge/" + std::to_string(++n) + ".png";
        server().answer(path, StandInAnswer::text(zun::test::hugeQuarteredPng(), "image/png"));
        auto view = c.show(server().url(path), path);
        ASSERT_TRUE(view);
        ASSERT_TRUE(runUntil([&] { return isQuartered(view->image()); }));

        // The square picture covers the view with the view's longer side; the screen's 640 x
        // 1136 pixels hold no more than 852 x 852 of it.
        auto [width, height] = pixelsOf(view->bounds().size);
        int wanted = std::min(std::max(width, height), 852);
        EXPECT_EQ(view->image()->pixelWidth(), wanted) << "for a view of " << width << " x " << height;
        EXPECT_EQ(view->image()->pixelHeight(), wanted);
        EXPECT_LE(RemoteImage::sharedImageCache()->totalCost(), std::size_t(wanted) * wanted * 4);
    }
}

}
