#include "Common/RemoteImage.h"
#include "Category/Md5Tools.h"
#include "Common/CustomTools.h"
#include "Common/PictureQueue.h"
#include "Common/RemoteImageMemoryCache.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/MemoryWatch.h"
#include "kit/ui/Window.h"
#include "kit/window/Screenshot.h"
#include "support/PngFiles.h"
#include "support/ServerFixture.h"

#include <chrono>
#include <fstream>

using zun::CustomTools;
using zun::RemoteImage;
using zun::RemoteImageMemoryCache;
using zun::RemoteImageRequest;
using zun::test::StandInAnswer;
namespace fs = std::filesystem;

namespace {

class RemoteImageTest : public zun::test::ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        RemoteImage::sharedImageCache()->reset();
        view = kit::ImageView::create(kit::Rect { 0, 0, 50, 50 });
    }

    // A PNG answer of one colour, 3 x 2 pixels.
    static StandInAnswer picture(std::uint32_t argb, double delay = 0)
    {
        auto image = kit::Image::withColor(
            kit::Color::rgb(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0),
            { 3, 2 }, 1);
        auto png = image->pngData();
        StandInAnswer answer = StandInAnswer::text(std::string(png->begin(), png->end()), "image/png");
        answer.delaySeconds = delay;
        return answer;
    }
    static std::uint32_t colourOf(const std::shared_ptr<kit::Image>& image) { return image ? image->pixelAt(0, 0) : 0; }
    static fs::path cacheFile(const std::string& url) { return CustomTools::imageCachePath(url); }
    bool waitForFile(const fs::path& path)
    {
        return runUntil([&] { return fs::exists(path); });
    }
    // Until the picture queue has written, read and decoded all it was given, and what it
    // handed back has run.
    bool waitForPictures()
    {
        return runUntil([] { return zun::PictureQueue::shared().isIdle(); });
    }
    static std::string fileBytes(const fs::path& path) { return kit::readFile(path).value_or(""); }
    // Loads the route's picture into the view, which goes before the answer comes; the
    // address, once the queue is done with the picture.
    std::string loadForAViewThatGoes(const std::string& route, StandInAnswer answer)
    {
        server().hold(route, std::move(answer));
        const std::string url = server().url(route);
        RemoteImage::setImageWithURL(view, url);
        EXPECT_TRUE(server().waitForRequests(1));
        view.reset();
        server().release();
        EXPECT_TRUE(waitForFile(cacheFile(url)));
        EXPECT_TRUE(waitForPictures());
        return url;
    }
    // Puts a red picture into the disk cache for the address, as an earlier download would.
    bool cacheRedOnDisk(const std::string& url, kit::Size size)
    {
        CustomTools::writeImageToFile(kit::Image::withColor(kit::Color::rgb(1, 0, 0), size, 1), url);
        return waitForFile(cacheFile(url));
    }
    static std::shared_ptr<kit::Image> greenPlaceholder()
    {
        return kit::Image::withColor(kit::Color::rgb(0, 1, 0), { 2, 2 }, 1);
    }

    static constexpr std::uint32_t kRed = 0xFFFF0000u;
    static constexpr std::uint32_t kBlue = 0xFF0000FFu;
    static constexpr std::uint32_t kGreen = 0xFF00FF00u;

    std::shared_ptr<kit::ImageView> view;
};

TEST_F(RemoteImageTest, DownloadsOnceIntoBothCachesThenAnswersFromMemory)
{
    server().answer("/pic/a.png", picture(kRed));
    const std::string url = server().url("/pic/a.png");
    RemoteImage::setImageWithURL(view, url);
    EXPECT_TRUE(RemoteImage::isLoading(*view));
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));
    EXPECT_EQ(colourOf(view->image()), kRed);
    // Decoded at the screen's scale.
    EXPECT_EQ(view->image()->scale(), 2);
    EXPECT_FALSE(RemoteImage::isLoading(*view));
    ASSERT_EQ(server().requestCount(), 1u);
    EXPECT_EQ(server().lastRequest()->header("accept"), "image/*");
    EXPECT_EQ(server().lastRequest()->method, "GET");

    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 1u);
    ASSERT_TRUE(waitForFile(cacheFile(url)));
    EXPECT_EQ(cacheFile(url).filename(), zun::Md5Tools::MD5Hash(url));

    // Another view of the same address gets the picture at once, from memory.
    auto other = kit::ImageView::create();
    RemoteImage::setImageWithURL(other, url);
    EXPECT_EQ(other->image(), view->image());
    EXPECT_EQ(server().requestCount(), 1u);
}

TEST_F(RemoteImageTest, ALaterLoadOnTheSameViewWinsEvenWhenTheFirstAnswersLast)
{
    server().hold("/pic/a.png", picture(kRed));
    server().answer("/pic/b.png", picture(kBlue));
    server().answer("/pic/c.png", picture(kGreen));
    RemoteImage::setImageWithURL(view, server().url("/pic/a.png"));
    ASSERT_TRUE(server().waitForRequests(1));
    RemoteImage::setImageWithURL(view, server().url("/pic/b.png"));
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));
    EXPECT_EQ(colourOf(view->image()), kBlue);

    // A's answer comes last; by the time another load has come and gone it has changed
    // nothing.
    server().release();
    auto other = kit::ImageView::create();
    RemoteImage::setImageWithURL(other, server().url("/pic/c.png"));
    ASSERT_TRUE(runUntil([&] { return other->image() != nullptr; }));
    kit::RunLoop::main().drain();
    EXPECT_EQ(colourOf(view->image()), kBlue);
    EXPECT_FALSE(RemoteImage::isLoading(*view));

    // A's transfer was not cancelled: its picture is in both caches, so showing A again
    // needs no second download.
    const std::string a = server().url("/pic/a.png");
    ASSERT_TRUE(runUntil([&] {
        return RemoteImage::sharedImageCache()->cachedImageForRequest(RemoteImageRequest::forURL(a)) != nullptr;
    }));
    ASSERT_TRUE(waitForFile(cacheFile(a)));
    auto third = kit::ImageView::create();
    RemoteImage::setImageWithURL(third, a);
    EXPECT_EQ(colourOf(third->image()), kRed);
    EXPECT_EQ(server().requestCount(), 3u);
}

// A tile or page used again for another item: what it showed goes at once, the placeholder
// (or nothing) shows until the new picture arrives, and an item without a picture stops the
// earlier load, whose late answer then changes nothing.
TEST_F(RemoteImageTest, AReusedViewDropsItsFormerPictureAndAnItemWithoutOneStopsTheLoad)
{
    server().answer("/pic/a.png", picture(kRed));
    server().hold("/pic/b.png", picture(kBlue));
    RemoteImage::setImageWithURL(view, server().url("/pic/a.png"));
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));

    RemoteImage::setImageOfReusedViewWithURL(view, server().url("/pic/b.png"));
    EXPECT_EQ(view->image(), nullptr) << "the former item's picture stays until the new one arrives";
    ASSERT_TRUE(server().waitForRequests(2));
    RemoteImage::setImageOfReusedViewWithURL(view, "", greenPlaceholder());
    EXPECT_EQ(colourOf(view->image()), kGreen);
    EXPECT_FALSE(RemoteImage::isLoading(*view));
    // By the time a later load has come and gone, the stopped one has changed nothing.
    server().release();
    server().answer("/pic/c.png", picture(kRed));
    auto other = kit::ImageView::create();
    RemoteImage::setImageWithURL(other, server().url("/pic/c.png"));
    ASSERT_TRUE(runUntil([&] { return other->image() != nullptr; }));
    kit::RunLoop::main().drain();
    EXPECT_EQ(colourOf(view->image()), kGreen) << "the stopped load's answer reached the view";
}

// The memory cache is bounded by the bytes of its pixels and lets the least recently used
// pictures go first.
TEST_F(RemoteImageTest, TheMemoryCacheKeepsTheRecentlyUsedWithinItsBound)
{
    auto cache = RemoteImageMemoryCache::create();
    auto picture = [](int side) { return kit::Image::createPixels(side, side); };
    auto request = [](const char* name) { return RemoteImageRequest::forURL(std::string("http://pics/") + name); };
    const std::size_t cost = 10 * 10 * 4;
    cache->setTotalCostLimit(2 * cost + cost / 2);

    cache->cacheImage(picture(10), request("a"));
    cache->cacheImage(picture(10), request("b"));
    ASSERT_TRUE(cache->cachedImageForRequest(request("a")));
    cache->cacheImage(picture(10), request("c"));
    EXPECT_TRUE(cache->cachedImageForRequest(request("a"))) << "used last, kept";
    EXPECT_FALSE(cache->cachedImageForRequest(request("b"))) << "least recently used, dropped";
    EXPECT_TRUE(cache->cachedImageForRequest(request("c")));
    EXPECT_EQ(cache->totalCost(), 2 * cost);

    // Storing an address again replaces its picture instead of counting it twice.
    cache->cacheImage(picture(10), request("c"));
    EXPECT_EQ(cache->count(), 2u);
    EXPECT_EQ(cache->totalCost(), 2 * cost);

    // A picture larger than the whole bound is not kept and drops nothing.
    cache->cacheImage(picture(40), request("huge"));
    EXPECT_FALSE(cache->cachedImageForRequest(request("huge")));
    EXPECT_EQ(cache->count(), 2u);

    // Lowering the bound lets go at once; a warning empties the cache.
    cache->setTotalCostLimit(cost);
    EXPECT_EQ(cache->count(), 1u);
    EXPECT_TRUE(cache->cachedImageForRequest(request("c")));
    cache->removeAllObjects();
    EXPECT_EQ(cache->totalCost(), 0u);
}

// While the app runs, memory above the limit posts the warning (again at most every half
// minute while it stays above), and the shared picture cache empties on it.
TEST_F(RemoteImageTest, MemoryAboveTheLimitPostsTheWarningThatEmptiesTheCache)
{
    ASSERT_GT(kit::MemoryWatch::residentBytes(), 1u << 20);
    int warnings = 0;
    kit::NotificationCenter::defaultCenter().addObserver(
        &warnings, kit::kApplicationDidReceiveMemoryWarningNotification, [&](const kit::Notification&) { ++warnings; });
    RemoteImage::sharedImageCache()->cacheImage(
        kit::Image::createPixels(4, 4), RemoteImageRequest::forURL("http://p/1"));

    // Far below the limit nothing happens.
    kit::Settings::set("memoryWarningMegabytes", "1000000");
    kit::MemoryWatch::start();
    advance(10);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 1u);

    kit::Settings::set("memoryWarningMegabytes", "1");
    advance(kit::MemoryWatch::kInterval);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 0u);
    advance(kit::MemoryWatch::kRepeatInterval - 2 * kit::MemoryWatch::kInterval);
    EXPECT_EQ(warnings, 1);
    advance(2 * kit::MemoryWatch::kInterval);
    EXPECT_EQ(warnings, 2);

    // 0 turns the watch off.
    kit::Settings::set("memoryWarningMegabytes", "0");
    advance(kit::MemoryWatch::kRepeatInterval * 2);
    EXPECT_EQ(warnings, 2);
    kit::MemoryWatch::stop();
}

// A picture on disk is read and decoded on a background queue: the placeholder shows until
// a turn of the run loop brings the picture, which then answers from memory.
TEST_F(RemoteImageTest, ADiskHitArrivesLaterFromTheBackgroundSendsNoRequestAndFillsMemory)
{
    const std::string url = server().url("/pic/cached.jpg");
    ASSERT_TRUE(cacheRedOnDisk(url, { 4, 4 }));
    server().answer("/pic/cached.jpg", picture(kBlue));
    auto placeholder = greenPlaceholder();

    RemoteImage::setImageWithURL(view, url, placeholder);
    EXPECT_EQ(view->image(), placeholder) << "the file is not decoded on the main thread";
    EXPECT_TRUE(RemoteImage::isLoading(*view));
    ASSERT_TRUE(runUntil([&] { return view->image() != placeholder; }));
    ASSERT_TRUE(view->image());
    EXPECT_GE((view->image()->pixelAt(1, 1) >> 16) & 0xFF, 250u);
    EXPECT_EQ(view->image()->scale(), 2) << "decoded as a downloaded picture is";
    EXPECT_FALSE(RemoteImage::isLoading(*view));
    EXPECT_EQ(server().requestCount(), 0u);
    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 1u);
    auto other = kit::ImageView::create();
    RemoteImage::setImageWithURL(other, url);
    EXPECT_EQ(other->image(), view->image()) << "from memory, at once";

    // A cache file that does not decode is a miss: the network answers.
    const std::string broken = server().url("/pic/broken.png");
    {
        std::ofstream(cacheFile(broken), std::ios::binary) << "not a picture";
    }
    server().answer("/pic/broken.png", picture(kBlue));
    RemoteImage::setImageWithURL(view, broken, placeholder);
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(runUntil([&] { return colourOf(view->image()) == kBlue; }));
    EXPECT_EQ(server().requestCount(), 1u);
    EXPECT_FALSE(RemoteImage::isLoading(*view));
}

// A load replaced or cancelled while its file is being read never shows the file's
// picture, even when the later load is of the same address; the picture still reaches the
// memory cache.
TEST_F(RemoteImageTest, ALoadReplacedOrCancelledDuringTheDiskReadGetsNothing)
{
    const std::string url = server().url("/pic/cached.png");
    ASSERT_TRUE(cacheRedOnDisk(url, { 3, 2 }));
    server().answer("/pic/other.png", picture(kBlue));
    auto placeholder = greenPlaceholder();
    const auto request = RemoteImageRequest::forURL(url);

    enum class Then { ReplaceWithOther, ReplaceWithSame, Cancel };
    for (Then then : { Then::ReplaceWithOther, Then::ReplaceWithSame, Then::Cancel }) {
        SCOPED_TRACE(static_cast<int>(then));
        RemoteImage::sharedImageCache()->reset();
        int stale = 0;
        std::shared_ptr<kit::Image> fresh;
        RemoteImage::setImageWithURLRequest(view, request, placeholder,
            [&](const RemoteImageRequest&, const std::optional<kit::HttpResponse>&,
                const std::shared_ptr<kit::Image>&) { ++stale; });
        auto keep = [&](const RemoteImageRequest&, const std::optional<kit::HttpResponse>&,
                        const std::shared_ptr<kit::Image>& image) { fresh = image; };
        if (then == Then::ReplaceWithOther)
            RemoteImage::setImageWithURLRequest(
                view, RemoteImageRequest::forURL(server().url("/pic/other.png")), placeholder, keep);
        else if (then == Then::ReplaceWithSame)
            RemoteImage::setImageWithURLRequest(view, request, placeholder, keep);
        else
            RemoteImage::cancelImageRequestOperation(*view);
        EXPECT_EQ(stale, 0);

        ASSERT_TRUE(
            runUntil([&] { return RemoteImage::sharedImageCache()->cachedImageForRequest(request) != nullptr; }));
        if (then != Then::Cancel) {
            ASSERT_TRUE(runUntil([&] { return fresh != nullptr; }));
        }
        kit::RunLoop::main().drain();
        EXPECT_EQ(stale, 0);
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_FALSE(RemoteImage::isLoading(*view));
        const std::uint32_t expected = then == Then::ReplaceWithOther ? kBlue
            : then == Then::ReplaceWithSame                           ? kRed
                                                                      : 0;
        EXPECT_EQ(colourOf(fresh), expected);
    }
}

TEST_F(RemoteImageTest, AMemoryWarningEmptiesTheMemoryButNotTheDisk)
{
    server().answer("/pic/a.png", picture(kRed));
    const std::string url = server().url("/pic/a.png");
    RemoteImage::setImageWithURL(view, url);
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));
    ASSERT_TRUE(waitForFile(cacheFile(url)));
    ASSERT_EQ(RemoteImage::sharedImageCache()->count(), 1u);

    kit::NotificationCenter::defaultCenter().post(RemoteImageMemoryCache::kMemoryWarningNotification);
    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 0u);
    auto again = kit::ImageView::create();
    RemoteImage::setImageWithURL(again, url);
    ASSERT_TRUE(runUntil([&] { return again->image() != nullptr; }));
    EXPECT_EQ(colourOf(again->image()), kRed);
    EXPECT_EQ(server().requestCount(), 1u);
}

TEST_F(RemoteImageTest, FailuresKeepThePlaceholderAndCacheNothing)
{
    auto placeholder = greenPlaceholder();
    server().answer("/page.png", StandInAnswer::text("<html>not a picture</html>", "text/html"));
    server().fail("/missing.png", 404);
    server().answer("/garbage.png", StandInAnswer::text("not a png", "image/png"));

    struct Case {
        const char* path;
        int code;
    } cases[] = {
        { "/page.png", kit::kHttpBadContentType }, { "/missing.png", kit::kHttpBadStatus },
        { "/garbage.png", 0 }, // a decoding error of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server().url(c.path);
        std::optional<kit::Error> failure;
        std::optional<long> status;
        RemoteImage::setImageWithURLRequest(view, RemoteImageRequest::forURL(url), placeholder, {},
            [&](const RemoteImageRequest& request, const std::optional<kit::HttpResponse>& response,
                const kit::Error& error) {
                EXPECT_EQ(request.http.url, url);
                failure = error;
                status = response ? std::optional(response->status) : std::nullopt;
            });
        EXPECT_EQ(view->image(), placeholder) << "the placeholder shows at once";
        ASSERT_TRUE(runUntil([&] { return failure.has_value(); }));
        if (c.code != 0) {
            EXPECT_EQ(failure->code, c.code);
        }
        EXPECT_TRUE(status.has_value());
        EXPECT_EQ(view->image(), placeholder);
        EXPECT_FALSE(RemoteImage::isLoading(*view));
        EXPECT_FALSE(fs::exists(cacheFile(url)));
    }
    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 0u);
    // The next load of a failed address tries the network again.
    RemoteImage::setImageWithURL(view, server().url("/page.png"));
    EXPECT_TRUE(server().waitForRequests(4));
}

TEST_F(RemoteImageTest, AViewGoneBeforeTheAnswerGetsNothingButThePictureIsOnDisk)
{
    server().hold("/pic/late.png", picture(kRed));
    const std::string url = server().url("/pic/late.png");
    std::weak_ptr<kit::ImageView> weak = view;
    RemoteImage::setImageWithURL(view, url);
    ASSERT_TRUE(server().waitForRequests(1));
    view.reset();
    EXPECT_TRUE(weak.expired()) << "a load does not keep its view alive";
    server().release();
    ASSERT_TRUE(waitForFile(cacheFile(url)));
    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 0u);
}

TEST_F(RemoteImageTest, ASuccessCallbackTakesThePictureInsteadOfTheView)
{
    server().answer("/pic/a.png", picture(kRed));
    const std::string url = server().url("/pic/a.png");
    std::shared_ptr<kit::Image> received;
    long status = 0;
    RemoteImage::setImageWithURLRequest(view, RemoteImageRequest::forURL(url), nullptr,
        [&](const RemoteImageRequest&, const std::optional<kit::HttpResponse>& response,
            const std::shared_ptr<kit::Image>& image) {
            received = image;
            status = response ? response->status : -1;
        });
    ASSERT_TRUE(runUntil([&] { return received != nullptr; }));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(view->image(), nullptr);
    // From the memory cache the callback has no answer.
    RemoteImage::setImageWithURLRequest(view, RemoteImageRequest::forURL(url), nullptr,
        [&](const RemoteImageRequest&, const std::optional<kit::HttpResponse>& response,
            const std::shared_ptr<kit::Image>&) { status = response ? response->status : -1; });
    EXPECT_EQ(status, -1);

    // A request that asks to reload skips the memory cache.
    RemoteImageRequest reload = RemoteImageRequest::forURL(url);
    reload.cachePolicy = zun::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    EXPECT_EQ(RemoteImage::sharedImageCache()->cachedImageForRequest(reload), nullptr);
    EXPECT_NE(RemoteImage::sharedImageCache()->cachedImageForRequest(RemoteImageRequest::forURL(url)), nullptr);
}

// The start screen's picture waits for the pictures on it, but not for hidden or
// off-screen ones, and for a stalled one only until the deadline.
class RemoteImageOnScreenTest : public RemoteImageTest {
protected:
    RemoteImageOnScreenTest() { m_useManualClock = false; }
};

TEST_F(RemoteImageOnScreenTest, TheStartScreenSettlesOnceThePicturesOnItArrived)
{
    auto window = kit::Window::create({ 0, 0, 320, 568 });
    window->makeKeyAndVisible();
    server().answer("/pic/slow.png", picture(kRed, 1));
    server().hold("/pic/stalled.png", picture(kBlue));
    window->addSubview(view);
    auto hidden = kit::ImageView::create(kit::Rect { 0, 100, 50, 50 });
    hidden->setHidden(true);
    auto offScreen = kit::ImageView::create(kit::Rect { 400, 0, 50, 50 });
    for (const auto& other : { hidden, offScreen }) {
        window->addSubview(other);
        RemoteImage::setImageWithURL(other, server().url("/pic/stalled.png"));
    }
    RemoteImage::setImageWithURL(view, server().url("/pic/slow.png"));
    EXPECT_TRUE(kit::Screenshot::waitUntilSettled(10 * patience()));
    EXPECT_EQ(colourOf(view->image()), kRed) << "settled before the picture on screen arrived";

    // A picture on screen that never comes: the wait ends at its deadline.
    hidden->setHidden(false);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(kit::Screenshot::waitUntilSettled(1));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::duration<double>(1 + 4 * patience()));
    server().release();
    window->removeFromSuperview();
}

}

// A 5000 x 5000 PNG (100 MB decoded whole) for a small view comes out at the view's pixels;
// the disk keeps it no larger than the screen, from where a larger view asking later gets its
// own copy without a second download, and memory keeps the larger of the two.
TEST_F(RemoteImageTest, AHugePictureIsDecodedAtItsViewsSizeAndKeptOnDiskWithinTheScreen)
{
    server().answer("/pic/huge.png", StandInAnswer::text(zun::test::hugeQuarteredPng(), "image/png"));
    const std::string url = server().url("/pic/huge.png");
    RemoteImage::setImageWithURL(view, url);
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));
    // 50 x 50 points at scale 2.
    EXPECT_EQ(view->image()->pixelWidth(), 100);
    EXPECT_EQ(view->image()->pixelHeight(), 100);
    EXPECT_EQ(view->image()->pixelAt(25, 25), zun::test::kQuarterColours[0]);
    EXPECT_EQ(view->image()->pixelAt(75, 75), zun::test::kQuarterColours[3]);
    EXPECT_EQ(RemoteImage::sharedImageCache()->totalCost(), 100u * 100 * 4);

    ASSERT_TRUE(waitForFile(cacheFile(url)));
    std::ifstream in(cacheFile(url), std::ios::binary);
    std::vector<std::uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto storedSize = kit::Image::pixelSizeFromHeader(stored);
    ASSERT_TRUE(storedSize);
    // No more pixels than the 640 x 1136 screen, proportions kept.
    EXPECT_EQ(storedSize->first, 852);
    EXPECT_EQ(storedSize->second, 852);

    auto larger = kit::ImageView::create(kit::Rect { 0, 0, 160, 120 });
    RemoteImage::setImageWithURL(larger, url);
    ASSERT_TRUE(runUntil([&] { return larger->image() != nullptr; }));
    EXPECT_EQ(larger->image()->pixelWidth(), 320);
    EXPECT_EQ(larger->image()->pixelHeight(), 320);
    EXPECT_EQ(server().requestCount(), 1u);
    auto smaller = kit::ImageView::create(kit::Rect { 0, 0, 20, 20 });
    RemoteImage::setImageWithURL(smaller, url);
    EXPECT_EQ(smaller->image(), larger->image()) << "the larger copy, from memory at once";
}

// A picture that no view waits for any more by the time it arrives costs no decoding: its
// bytes become its cache file as they came, not a picture decoded and encoded again.
TEST_F(RemoteImageTest, APictureWhoseViewWentIsKeptOnDiskAsItCameWithoutDecoding)
{
    // Written by libpng as no encoder of the client writes it, so that a picture decoded and
    // encoded again would show.
    auto png = zun::test::quarteredPng(40, 30);
    auto answer = StandInAnswer::text(std::string(png.begin(), png.end()), "image/png");
    const std::string url = loadForAViewThatGoes("/pic/late.png", answer);
    EXPECT_EQ(fileBytes(cacheFile(url)), answer.body);
    EXPECT_EQ(RemoteImage::sharedImageCache()->count(), 0u);
}

// Pictures that views asked for and then gave up waiting for are decoded for the memory
// cache only as far as the newest few: a list scrolled past quickly leaves no backlog of
// decoding behind. The others stay on disk for the next view that asks.
TEST_F(RemoteImageTest, OnlyTheNewestPicturesNoViewWaitsForAreDecodedForMemory)
{
    constexpr int kViews = 20;
    static_assert(kViews > zun::PictureQueue::kCachedBacklog);
    server().hold("/pic/never.png", picture(kBlue));
    std::vector<std::shared_ptr<kit::ImageView>> views;
    std::vector<std::string> urls;
    for (int i = 0; i < kViews; ++i) {
        urls.push_back(server().url("/pic/" + std::to_string(i) + ".png"));
        ASSERT_TRUE(cacheRedOnDisk(urls.back(), { 3, 2 }));
    }
    // A list scrolled on: each view starts reading its picture and is given another address
    // before the read's turn came.
    for (int i = 0; i < kViews; ++i) {
        views.push_back(kit::ImageView::create(kit::Rect { 0, 0, 50, 50 }));
        RemoteImage::setImageWithURL(views.back(), urls[static_cast<std::size_t>(i)]);
    }
    for (const auto& each : views)
        RemoteImage::setImageWithURL(each, server().url("/pic/never.png"));
    ASSERT_TRUE(waitForPictures());

    auto cache = RemoteImage::sharedImageCache();
    EXPECT_EQ(cache->count(), static_cast<std::size_t>(zun::PictureQueue::kCachedBacklog));
    for (int i = kViews - zun::PictureQueue::kCachedBacklog; i < kViews; ++i) {
        EXPECT_TRUE(cache->cachedImageForRequest(RemoteImageRequest::forURL(urls[static_cast<std::size_t>(i)])))
            << "one of the newest, " << i;
    }
    // An older one is read from its file when a view asks again.
    auto again = kit::ImageView::create(kit::Rect { 0, 0, 50, 50 });
    RemoteImage::setImageWithURL(again, urls.front());
    ASSERT_TRUE(runUntil([&] { return again->image() != nullptr; }));
    EXPECT_EQ(colourOf(again->image()), kRed);
    for (const auto& each : views)
        EXPECT_EQ(each->image(), nullptr);
    server().release();
}

// A picture larger than the screen that nobody showed waits on disk as it came; the first
// view that shows it decodes it from there, and the cache then keeps it within the screen,
// so that later reads decode no more than that.
TEST_F(RemoteImageTest, AHugePictureNobodyShowedIsShrunkOnDiskOnceAViewShowsIt)
{
    const std::string& huge = zun::test::hugeQuarteredPng();
    const std::string url = loadForAViewThatGoes("/pic/huge.png", StandInAnswer::text(huge, "image/png"));
    EXPECT_EQ(fileBytes(cacheFile(url)), huge);

    auto shown = kit::ImageView::create(kit::Rect { 0, 0, 40, 30 });
    RemoteImage::setImageWithURL(shown, url);
    ASSERT_TRUE(runUntil([&] { return shown->image() != nullptr; }));
    EXPECT_EQ(shown->image()->pixelWidth(), 80);
    EXPECT_EQ(shown->image()->pixelHeight(), 80);
    EXPECT_EQ(shown->image()->pixelAt(20, 20), zun::test::kQuarterColours[0]);
    ASSERT_TRUE(waitForPictures());
    auto stored = fileBytes(cacheFile(url));
    auto storedSize = kit::Image::pixelSizeFromHeader(
        std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
    ASSERT_TRUE(storedSize);
    EXPECT_EQ(storedSize->first, 852);
    EXPECT_EQ(storedSize->second, 852);
    EXPECT_EQ(server().requestCount(), 1u);
}

// Pictures given to the cache wait for their encoding within a bound in bytes: past it the
// oldest give way, so that a burst of them is never all held in memory at once.
TEST_F(RemoteImageTest, PicturesGivenToTheCacheWaitWithinTheirBoundTheOldestGivingWay)
{
    // 4 MB of pixels, given again and again under addresses of its own.
    auto large = kit::Image::withColor(kit::Color::rgb(0.2, 0.4, 0.6), { 1000, 1000 }, 1);
    const std::uint64_t each = static_cast<std::uint64_t>(large->bytesPerRow()) * large->pixelHeight();
    const int fits = static_cast<int>(zun::PictureQueue::kHeldBytes / each);
    const int given = 5 * fits;
    for (int i = 0; i < given; ++i)
        CustomTools::writeImageToFile(large, "http://127.0.0.1/burst/" + std::to_string(i) + ".jpg");
    ASSERT_TRUE(waitForPictures());
    for (int i = 0; i < given; ++i) {
        bool kept = fs::exists(cacheFile("http://127.0.0.1/burst/" + std::to_string(i) + ".jpg"));
        EXPECT_EQ(kept, i >= given - fits) << i;
    }
}
