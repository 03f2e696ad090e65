// Every reader of the picture cache's files, given each thing that may stand in a cached
// picture's place (a FIFO, a directory, a link to /dev/zero, a dangling link, a socket, a
// sparse file of 3 GB): it returns without waiting on it or reading it, sets it aside as it
// was with one line in the log, and the picture's address works again with a fresh file.

#include "Common/CustomTools.h"
#include "Common/PictureQueue.h"
#include "Common/RemoteImage.h"
#include "Common/RemoteImageMemoryCache.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "support/OddFiles.h"
#include "support/ServerFixture.h"

#include <functional>
#include <optional>

namespace zun {
namespace {

namespace fs = std::filesystem;

class PictureCacheFilesTest : public test::ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        RemoteImage::sharedImageCache()->reset();
    }
};

// As large as no picture file of the cache may be, and as a damaged disk or a careless tool
// may leave one: read whole, it would take gigabytes of memory.
constexpr std::uint64_t kThreeGigabytes = 3ull << 30;

std::optional<std::string> shownSize(const std::shared_ptr<kit::Image>& image)
{
    if (!image)
        return std::nullopt;
    return std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight());
}

// A picture of 3 x 2 pixels, as a server sends it.
std::string servedPicture()
{
    auto png = kit::Image::createPixels(3, 2, 2)->pngData();
    return std::string(png->begin(), png->end());
}

struct CacheReader {
    const char* name;
    // Reads the cached picture of the address as the client does: what it shows, none when
    // it shows nothing.
    std::function<std::optional<std::string>(const std::string& url)> read;
    // Whether the network answers when the cache has nothing (a remote picture's load).
    bool fromNetwork = false;
};

TEST_F(PictureCacheFilesTest, EachReaderSetsAsideWhatIsNotACachedPictureWithinItsBound)
{
    auto wait = [this](const std::function<bool()>& done) { return runUntil(done); };
    const CacheReader readers[] = {
        { "read at once",
            [](const std::string& url) { return shownSize(CustomTools::readImageFromFileWithPath(url)); } },
        { "read in the picture queue",
            [wait](const std::string& url) -> std::optional<std::string> {
                std::optional<std::shared_ptr<kit::Image>> read;
                if (!CustomTools::readImageFromFileWithPath(
                        url, [&](std::shared_ptr<kit::Image> image) { read = image; }))
                    return std::nullopt;
                EXPECT_TRUE(wait([&] { return read.has_value(); }));
                return read ? shownSize(*read) : std::nullopt;
            } },
        { "remote picture",
            [wait](const std::string& url) -> std::optional<std::string> {
                auto view = kit::ImageView::create(kit::Rect { 0, 0, 50, 50 });
                RemoteImage::setImageWithURL(view, url);
                EXPECT_TRUE(wait([&] { return !RemoteImage::isLoading(*view); }));
                return shownSize(view->image());
            },
            true },
    };
    int n = 0;
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        for (const auto& odd : test::kOddFiles) {
            SCOPED_TRACE(odd.name);
            const std::string path = "/pic/" + std::to_string(++n) + ".png";
            server().answer(path, test::StandInAnswer::text(servedPicture(), "image/png"));
            const std::string url = server().url(path);
            const fs::path file = CustomTools::imageCachePath(url);
            ASSERT_TRUE(test::makeOddFile(file, odd.kind, kThreeGigabytes));
            RemoteImage::sharedImageCache()->reset();

            testing::internal::CaptureStderr();
            auto read = reader.read(url);
            ASSERT_TRUE(runUntil([] { return PictureQueue::shared().isIdle(); }));
            auto log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(read, reader.fromNetwork ? std::optional<std::string>("3x2") : std::nullopt);
            // Kept aside as it was, with a log line that names it.
            auto copies = test::setAsideCopies(file.parent_path(), file.filename().string());
            ASSERT_EQ(copies.size(), 1u) << log;
            EXPECT_TRUE(test::isOddFile(copies[0], odd.kind));
            EXPECT_NE(log.find(file.filename().string() + " is "), std::string::npos) << log;
            fs::remove_all(copies[0]);

            // The address works again with a fresh file, the one a download wrote or a new one.
            if (!reader.fromNetwork) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
                CustomTools::writeImageToFile(kit::Image::createPixels(3, 2, 2), url);
                ASSERT_TRUE(runUntil([] { return PictureQueue::shared().isIdle(); }));
            }
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            RemoteImage::sharedImageCache()->reset();
            EXPECT_EQ(reader.read(url), "3x2");
        }
    }
}

}
}
