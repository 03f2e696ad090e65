#include "View/Cell/GameVideoView.h"
#include "Common/VideoManager/VideoManager.h"
#include "Model/Video/VideoItem.h"
#include "app/View/VideoViewFixture.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Label.h"
#include "support/PngFiles.h"

using zun::CustomTools;
using zun::GameVideoView;
using zun::VideoItem;
namespace fs = std::filesystem;

namespace {

class GameVideoViewTest : public zun::test::VideoViewFixture {
protected:
    // Runs the main loop for this long in real time, delivering whatever arrives.
    void letRealTimePass(double seconds) { runFor(seconds); }
    std::shared_ptr<GameVideoView> thumbnail(kit::Rect frame)
    {
        auto view = GameVideoView::create(frame);
        screen->view()->addSubview(view);
        return view;
    }
    // Runs the main loop until the view shows a picture: one from the disk cache arrives from
    // a background read.
    bool picturedSoon(const GameVideoView& view)
    {
        return runUntil([&] { return view.image() != nullptr; });
    }
    // Lets every background read queued so far end and its completion run on the main thread.
    void drainReads()
    {
        drainBackgroundQueue();
        auto done = std::make_shared<bool>(false);
        kit::MainQueue::async([done] { *done = true; });
        ASSERT_TRUE(runUntil([&] { return *done; }));
    }
    static std::string fileBytes(const fs::path& path)
    {
        auto data = kit::readFile(path);
        return data ? *data : std::string {};
    }
};

TEST_F(GameVideoViewTest, DurationsReadWholeMinutesAndSecondsWithoutCappingMinutes)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        { 0, "00:00" },
        { 59.9, "00:59" },
        { 65.7, "01:05" },
        { 600, "10:00" },
        { 3599, "59:59" },
        { 3600, "60:00" },
        { 6000.5, "100:00" },
        { -3, "00:00" },
    };
    auto view = thumbnail({ 10, 10, 150, 85 });
    EXPECT_EQ(view->duration()->text(), "00:00");
    for (const auto& c : cases) {
        view->setGameVideoDuration(c.seconds);
        EXPECT_EQ(view->duration()->text(), c.text) << c.seconds;
    }
}

TEST_F(GameVideoViewTest, PlayIconAndDurationStayInTheirCornersWhenResized)
{
    auto view = thumbnail({ 10, 10, 150, 85 });
    EXPECT_TRUE(view->clipsToBounds());
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->contentMode(), kit::ViewContentMode::ScaleAspectFill);
    EXPECT_EQ(view->duration()->textAlignment(), kit::TextAlignment::Center);
    const kit::Size icon = view->playIcon()->frame().size;
    EXPECT_EQ(icon, (kit::Size { 20, 20 }));
    for (kit::Size size : { kit::Size { 150, 85 }, kit::Size { 300, 170 }, kit::Size { 96, 54 } }) {
        view->setFrame({ { 10, 10 }, size });
        EXPECT_EQ(view->duration()->frame(), (kit::Rect { size.width - 30, size.height - 15, 30, 15 })) << size.width;
        EXPECT_EQ(view->playIcon()->frame(), (kit::Rect { 0, size.height - icon.height, icon.width, icon.height }))
            << size.width;
    }
}

// A cached picture is never replaced by a copy shrunk for one view: a wider view later
// finds the full original, and a view of the narrow width finds the small copy.
TEST_F(GameVideoViewTest, ThumbnailCacheAtTwoWidthsNeverUpscales)
{
    const std::string url = "http://media.example/video/7.jpg";
    cache(url, picture(600, 340));
    const std::string original = fileBytes(CustomTools::imageCachePath(url));

    auto narrow = thumbnail({ 10, 10, 150, 85 });
    narrow->setGameViewThumbWithUrl(url);
    ASSERT_TRUE(picturedSoon(*narrow));
    EXPECT_EQ(narrow->image()->pixelWidth(), 600);
    const fs::path copy = CustomTools::imageCachePath(GameVideoView::thumbnailCacheKey(url, { 150, 85 }));
    ASSERT_TRUE(runUntil([&] { return fs::exists(copy); }));
    drainBackgroundQueue();
    EXPECT_EQ(fileBytes(CustomTools::imageCachePath(url)), original);

    auto wide = thumbnail({ 10, 100, 300, 170 });
    wide->setGameViewThumbWithUrl(url);
    ASSERT_TRUE(picturedSoon(*wide));
    EXPECT_EQ(wide->image()->pixelWidth(), 600);
    EXPECT_EQ(wide->image()->pixelHeight(), 340);

    auto again = thumbnail({ 170, 10, 150, 85 });
    // The copy made for this size is in memory: it shows at once.
    again->setGameViewThumbWithUrl(url);
    ASSERT_TRUE(again->image());
    EXPECT_EQ(again->image()->pixelWidth(), 300);
    EXPECT_EQ(again->image()->pixelHeight(), 170);
    EXPECT_EQ(again->image()->size(), (kit::Size { 150, 85 }));
    EXPECT_EQ(server().requestCount(), 0u);
    renderPNG();
}

TEST_F(GameVideoViewTest, APictureOfTheViewsWidthOrSmallerIsShownAndNotCopied)
{
    struct Case {
        int pixelWidth;
        int pixelHeight;
    };
    // 300 px is the view's 150 points; 100 px is smaller than the view both ways.
    const Case cases[] = { { 300, 170 }, { 100, 60 } };
    int n = 0;
    for (const auto& c : cases) {
        const std::string url = "http://media.example/same/" + std::to_string(n++) + ".png";
        cache(url, picture(c.pixelWidth, c.pixelHeight));
        auto view = thumbnail({ 10, 10, 150, 85 });
        view->setGameViewThumbWithUrl(url);
        ASSERT_TRUE(picturedSoon(*view));
        EXPECT_EQ(view->image()->pixelWidth(), c.pixelWidth);
        drainBackgroundQueue();
        EXPECT_FALSE(fs::exists(CustomTools::imageCachePath(GameVideoView::thumbnailCacheKey(url, { 150, 85 }))))
            << url;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(CustomTools::defaultCachePath()))
        ++files;
    EXPECT_EQ(files, 2u);
}

// A cached thumbnail is read, decoded and shrunk on a background queue: the row shows
// none of its former video meanwhile, and a read that ends after the row was given another
// picture is dropped, wherever that picture came from.
TEST_F(GameVideoViewTest, CachedThumbnailsAreReadOffTheMainThreadAndALateReadIsDropped)
{
    const std::string first = "http://media.example/video/1.jpg";
    const std::string second = "http://media.example/video/2.jpg";
    cache(first, picture(600, 340));
    cache(second, picture(400, 226));
    zun::VideoManager::saveVideoThumb(picture(20, 20), "rec_1.png");
    const kit::Size size { 150, 85 };
    struct Case {
        const char* then;
        int pixelWidth;
    };
    const Case cases[]
        = { { "another cached address", 400 }, { "a local recording", 20 }, { "a copy held in memory", 310 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        zun::RemoteImage::sharedImageCache()->reset();
        auto view = thumbnail({ { 10, 10 }, size });
        view->setImage(picture(8, 8));
        view->setGameViewThumbWithUrl(first);
        EXPECT_FALSE(view->image()) << "nothing is read on the main thread, and the former picture is gone";
        const std::string then = c.then;
        if (then == "another cached address") {
            view->setGameViewThumbWithUrl(second);
        } else if (then == "a local recording") {
            view->setGameViewThumWithPath("rec_1.png");
        } else {
            auto key = GameVideoView::thumbnailCacheKey(kit::percentEscapeURL(second), size);
            zun::RemoteImage::sharedImageCache()->cacheImage(picture(310, 176), zun::RemoteImageRequest::forURL(key));
            view->setGameViewThumbWithUrl(second);
        }
        ASSERT_TRUE(picturedSoon(*view));
        drainReads();
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->pixelWidth(), c.pixelWidth);
        view->removeFromSuperview();
    }
    EXPECT_EQ(server().requestCount(), 0u);
}

TEST_F(GameVideoViewTest, AnUncachedAddressIsEscapedAndLoadedFromTheNetwork)
{
    server().answer("/pic/%E5%B0%81%E9%9D%A2%201.png", pictureAnswer(300, 170));
    const std::string url = server().url("/pic/封面 1.png");
    auto view = thumbnail({ 10, 10, 150, 85 });
    view->setGameViewThumbWithUrl(url);
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));
    ASSERT_EQ(server().requestCount(), 1u);
    EXPECT_EQ(server().lastRequest()->path, "/pic/%E5%B0%81%E9%9D%A2%201.png");
    // The download is cached under the escaped address, where the next view finds it.
    const std::string escaped = kit::percentEscapeURL(url);
    ASSERT_TRUE(runUntil([&] { return fs::exists(CustomTools::imageCachePath(escaped)); }));
    auto next = thumbnail({ 170, 10, 150, 85 });
    next->setGameViewThumbWithUrl(url);
    EXPECT_TRUE(picturedSoon(*next));
    EXPECT_EQ(server().requestCount(), 1u);
}

// A reused row that first waited for a slow download and was then given a cached
// picture keeps the cached one when the download finally arrives.
TEST_F(GameVideoViewTest, ALateDownloadForAnEarlierAddressDoesNotReplaceACachedPicture)
{
    server().answer("/pic/slow.png", pictureAnswer(40, 40, 0.3));
    auto view = thumbnail({ 10, 10, 150, 85 });
    view->setGameViewThumbWithUrl(server().url("/pic/slow.png"));
    const std::string cached = "http://media.example/fast.jpg";
    cache(cached, picture(300, 170));
    view->setGameViewThumbWithUrl(cached);
    ASSERT_TRUE(picturedSoon(*view));
    auto shown = view->image();
    EXPECT_FALSE(zun::RemoteImage::isLoading(*view));
    // The slow answer takes 0.3 s: waiting twice that in real time would let it land had the
    // load not been cancelled (the cancel may come before or after the request is sent).
    letRealTimePass(0.6);
    settle(1);
    EXPECT_EQ(view->image(), shown);

    // A local recording's thumbnail does the same.
    view->setGameViewThumbWithUrl(server().url("/pic/slow.png"));
    auto thumb = picture(20, 20);
    zun::VideoManager::saveVideoThumb(thumb, "rec_1.png");
    view->setGameViewThumWithPath("rec_1.png");
    ASSERT_TRUE(view->image());
    auto local = view->image();
    EXPECT_FALSE(zun::RemoteImage::isLoading(*view));
    letRealTimePass(0.6);
    settle(1);
    EXPECT_EQ(view->image(), local);
}

TEST_F(GameVideoViewTest, EndingATouchOpensTheVideoPageWithWhatTheViewWasGiven)
{
    std::vector<GameVideoView::VideoPage> opened;
    std::vector<GameVideoView::VideoPage> openedByDefault;
    GameVideoView::setDefaultOpenVideoPage(
        [&](const GameVideoView::VideoPage& page) { openedByDefault.push_back(page); });
    auto item = model<VideoItem>(R"({"vid":"31","title":"第一关","video":"v/31.mp4"})");
    auto view = thumbnail({ 10, 10, 150, 85 });
    view->setTitle(item->title);
    view->setVid(item->vid);
    view->setVideoUrl(item->video);
    view->setVideoObj(item);

    // Without a handler of its own, the shell's handler opens the page.
    tap(*view);
    ASSERT_EQ(openedByDefault.size(), 1u);
    EXPECT_EQ(openedByDefault[0].title, "第一关");

    view->setOpenVideoPage([&](const GameVideoView::VideoPage& page) { opened.push_back(page); });
    view->touchesBegan({}, nullptr);
    EXPECT_TRUE(opened.empty());
    // A selected row sends the end of a touch without touches or event.
    view->touchesEnded({}, nullptr);
    tap(*view);
    ASSERT_EQ(opened.size(), 2u);
    for (const auto& page : opened) {
        EXPECT_EQ(page.title, "第一关");
        EXPECT_EQ(page.vid, "31");
        EXPECT_EQ(page.videoUrl, item->video);
        EXPECT_EQ(page.vObj, item);
    }
    EXPECT_EQ(openedByDefault.size(), 1u);
    GameVideoView::setDefaultOpenVideoPage({});
}

}

// A thumbnail address that answers with 5000 x 5000 pixels (100 MB decoded whole) shows a
// picture just covering the view's 300 x 170 pixels.
TEST_F(GameVideoViewTest, AHugeThumbnailFromTheServerComesOutAtTheViewsSize)
{
    server().answer("/video/huge.png", zun::test::StandInAnswer::text(zun::test::hugeQuarteredPng(), "image/png"));
    auto view = thumbnail({ 10, 10, 150, 85 });
    view->setGameViewThumbWithUrl(server().url("/video/huge.png"));
    ASSERT_TRUE(picturedSoon(*view));
    EXPECT_EQ(view->image()->pixelWidth(), 300);
    EXPECT_EQ(view->image()->pixelHeight(), 300);
    EXPECT_EQ(view->image()->pixelAt(75, 75), zun::test::kQuarterColours[0]);
}
