#pragma once
// The fixture of the video list views: the screen fixture with a bare screen to put views
// on, pictures for the stand-in server and the picture cache, models built through the
// answer mapping, and a way to wait until the background cache writes have landed.

#include "Common/CustomTools.h"
#include "Common/PictureQueue.h"
#include "Common/RemoteImage.h"
#include "Common/RemoteImageMemoryCache.h"
#include "Model/Base/BaseObject.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ViewController.h"
#include "support/ScreenFixture.h"

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

namespace zun::test {

class VideoViewFixture : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // Local time is China Standard Time, without relying on the machine's zone data.
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        RemoteImage::sharedImageCache()->reset();
        screen = kit::ViewController::create();
        showRoot(screen);
        screen->view()->setBackgroundColor(kit::Color::whiteColor());
    }

    // A model of the class made from the JSON text as an answer would make it.
    template<typename T> static std::shared_ptr<T> model(const std::string& json)
    {
        return BaseObject::withDictionary<T>(nlohmann::json::parse(json));
    }

    // A picture of pixelWidth x pixelHeight at the screen's scale: the left half red, the
    // right half blue, so that a cut or a stretch shows.
    static std::shared_ptr<kit::Image> picture(int pixelWidth, int pixelHeight)
    {
        auto image = kit::Image::createPixels(pixelWidth, pixelHeight, 2);
        auto* pixels = reinterpret_cast<std::uint32_t*>(image->mutablePixels());
        for (int y = 0; y < pixelHeight; ++y)
            for (int x = 0; x < pixelWidth; ++x)
                pixels[y * image->bytesPerRow() / 4 + x] = x < pixelWidth / 2 ? 0xFFFF0000u : 0xFF0000FFu;
        return image;
    }
    // Puts the picture into the picture cache under the address, as a JPEG file.
    static void cache(const std::string& url, const std::shared_ptr<kit::Image>& image)
    {
        std::filesystem::create_directories(CustomTools::defaultCachePath());
        auto data = url.find(".png") != std::string::npos ? image->pngData() : image->jpegData(1.0);
        ASSERT_TRUE(data);
        ASSERT_TRUE(
            kit::writeFileAtomically(CustomTools::imageCachePath(url), std::string(data->begin(), data->end())));
    }
    static StandInAnswer pictureAnswer(int pixelWidth, int pixelHeight, double delay = 0)
    {
        auto png = picture(pixelWidth, pixelHeight)->pngData();
        auto answer = StandInAnswer::text(std::string(png->begin(), png->end()), "image/png");
        answer.delaySeconds = delay;
        return answer;
    }

    // Waits until the background workers have run everything queued so far, and the
    // picture queue has read, decoded and written all it was given.
    void drainBackgroundQueue()
    {
        ASSERT_TRUE(runUntil([] { return kit::BackgroundQueue::isIdle() && PictureQueue::shared().isIdle(); }));
    }

    std::shared_ptr<kit::ViewController> screen;
};

}
