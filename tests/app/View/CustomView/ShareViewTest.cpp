// The share sheet on a page: its panel and targets on screens of two widths, each target
// reaching its provider with the video's fields and the cached picture, what is sent
// without a video, a link or a cached picture, the WeChat install alert, the touches that
// close the sheet, and a sheet opened again while it is still closing.

#include "View/CustomView/ShareView.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/AuthorizationStore.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Common/RemoteImage.h"
#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoDetailBody.h"
#include "Model/Video/VideoDetailObject.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/services/QQApi.h"
#include "kit/services/QQAuthorization.h"
#include "kit/services/WeChatKit.h"
#include "kit/services/WeiboKit.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "support/OddFiles.h"
#include "support/ScreenFixture.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

namespace zun::test {
namespace {

constexpr const char* kPicturePath = "/pic/封面 1.png";
const std::string kInvitation = "我正在玩祖诺，很好玩噢，你也一起来吧！";

class ShareViewTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        kit::Settings::set("qqAppId", "100424468");
        kit::Settings::set("weiboRedirectURI", "http://127.0.0.1/weibo/callback");
        kit::QQAuthorization::reset();
        m_qqRegistration = kit::QQAuthorization::create("100424468", {});
        freshKits();
    }

    // The share kits with nothing recorded, registered with the app's ids.
    static void freshKits()
    {
        kit::QQApi::reset();
        kit::WeChatKit::reset();
        kit::WeiboKit::reset();
        kit::WeChatKit::registerApp("wxd930ea5d5a258f4f");
        kit::WeiboKit::registerApp("2045436852");
    }

    // A page that shows a sheet made as the video page makes it, over the page's bounds.
    void showPage()
    {
        page = kit::ViewController::create();
        showRoot(page);
        sheet = ShareView::create(page->view()->bounds());
    }

    void open(std::shared_ptr<VideoDetailObject> data)
    {
        sheet->shareWithData(std::move(data));
        page->view()->addSubview(sheet);
    }

    // Every provider present and authorised, so that a share reaches its kit.
    void providersReady()
    {
        kit::WeChatKit::setWXAppInstalled(true);
        kit::QQAuthorization::setQQInstalled(true);
        kit::WeiboKit::setWeiboAppInstalled(true);
        double later = kit::Clock::current().now() + 3600;
        AuthorizationStore("qq_openid", "qq_accessToken", "qq_expireDate").save("QQOPEN", "QQTOKEN", later);
        AuthorizationStore("sina_userid", "sina_accessToken", "sina_expireDate").save("5566", "WBTOKEN", later);
        QQManager::sharedInstance().readTencentAuthorizInfo();
        SinaManager::sharedInstance().readSinaAuthorizInfo();
    }

    // A video detail as the detail request delivers it.
    static std::shared_ptr<VideoDetailObject> video(const nlohmann::json& body)
    {
        return BaseObject::withDictionary<VideoDetailObject>({ { "code", 1 }, { "body", body } });
    }

    // The picture's address as the lists load it, with the media base in front.
    [[nodiscard]] std::string pictureAddress() { return kit::percentEscapeURL(server().url(kPicturePath)); }

    // Shows the picture in an image view as a list does, which leaves it in the disk
    // cache; returns the cached bytes.
    std::string cachePicture(std::shared_ptr<kit::Image> image = nullptr)
    {
        if (!image)
            image = kit::Image::withColor(kit::Color::rgb255(30, 120, 200), { 8, 6 });
        auto png = image->pngData();
        server().answer(std::string("/pic/%E5%B0%81%E9%9D%A2%201.png"),
            StandInAnswer::text(std::string(png->begin(), png->end()), "image/png"));
        auto view = kit::ImageView::create({ 0, 0, 8, 6 });
        RemoteImage::setImageWithURL(view, pictureAddress());
        auto path = CustomTools::imageCachePath(pictureAddress());
        EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(path); }));
        EXPECT_TRUE(runUntil([&] { return !RemoteImage::isLoading(*view); }));
        return kit::readFile(path).value_or("");
    }

    // Every share that reached a provider's kit.
    [[nodiscard]] static std::size_t sharesSent()
    {
        return kit::WeChatKit::shareRequests().size() + kit::QQApi::sentToQZone().size()
            + kit::WeiboKit::sentMessages().size();
    }
    // Runs the main loop until the kits have received that many shares: a share with a
    // cached picture goes once a background queue has read the picture.
    bool sentSoon(std::size_t count)
    {
        return runUntil([&] { return sharesSent() == count; });
    }

    [[nodiscard]] bool isOpen() const
    {
        return sheet->superview() && sheet->bg()->frame().y() == sheet->bounds().height() - ShareView::kPanelHeight;
    }
    [[nodiscard]] bool isClosing() const { return sheet->bg()->frame().y() == sheet->bounds().height(); }

    std::shared_ptr<kit::ViewController> page;
    std::shared_ptr<ShareView> sheet;

private:
    std::shared_ptr<kit::QQAuthorization> m_qqRegistration;
};

TEST_F(ShareViewTest, ThePanelAndItsTargetsFollowTheScreenWidth)
{
    struct Case {
        double width;
        double height;
        double gap;
    };
    const Case cases[] = { { 320, 568, 16 }, { 414, 736, 34.8 } };
    const std::vector<std::string> titles { "微信", "微信朋友圈", "QQ空间", "新浪微博" };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.width);
        kit::DeviceProfile profile;
        profile.screenSize = { c.width, c.height };
        kit::Device::currentDevice().setProfile(profile);
        showPage();
        EXPECT_EQ(sheet->titleList(), titles);
        EXPECT_EQ(sheet->bg()->frame(), (kit::Rect { 0, c.height, c.width, 164 }));

        open(video({ { "title", "第一关" } }));
        EXPECT_EQ(sheet->frame(), (kit::Rect { 0, 0, c.width, c.height }));
        EXPECT_EQ(sheet->bg()->frame(), (kit::Rect { 0, c.height - 164, c.width, 164 }));
        EXPECT_EQ(sheet->backgroundColor(), kit::Color::white(10.0 / 255.0, 0.4));
        EXPECT_EQ(sheet->bg()->backgroundColor(), kit::Color::whiteColor());

        auto heading = std::dynamic_pointer_cast<kit::Label>(findText("分享至"));
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->frame(), (kit::Rect { c.gap, c.gap, 100, 20 }));
        EXPECT_EQ(heading->font().pointSize(), 17);
        EXPECT_EQ(heading->textAlignment(), kit::TextAlignment::Left);

        auto cancel = sheet->cancelButton();
        EXPECT_EQ(cancel->frame(), (kit::Rect { c.width - 80, 10, 80, 37 }));
        EXPECT_EQ(cancel->currentTitle(), "取消");
        EXPECT_EQ(cancel->currentTitleColor(), kit::Color::rgb255(154, 26, 17));
        EXPECT_EQ(cancel->titleLabel()->font().pointSize(), 17);
        EXPECT_FALSE(cancel->currentImage());

        ASSERT_EQ(sheet->shareButtons().size(), 4u);
        for (int i = 0; i < 4; ++i) {
            auto const& button = sheet->shareButtons()[static_cast<std::size_t>(i)];
            SCOPED_TRACE(i);
            EXPECT_EQ(button->frame(), (kit::Rect { c.gap + i * (c.gap + 60), 52, 60, 60 }));
            EXPECT_EQ(button->tag(), i);
            EXPECT_EQ(button->currentTitle(), titles[static_cast<std::size_t>(i)]);
            EXPECT_EQ(button->currentTitleColor(), kit::Color::black());
            EXPECT_EQ(button->titleLabel()->font().pointSize(), 12);
            EXPECT_EQ(button->titleEdgeInsets().bottom, -90);
            // The icon fills the button and the title stands centred below it.
            button->layoutIfNeeded();
            EXPECT_EQ(button->imageView()->frame(), (kit::Rect { 0, 0, 60, 60 }));
            auto title = button->titleLabel()->frame();
            EXPECT_GT(title.width(), 0);
            EXPECT_NEAR(title.midX(), 30, 0.01);
            EXPECT_GE(title.minY(), 60);
            EXPECT_LE(button->frame().y() + title.maxY(), 164);
            auto icon = kit::Image::named("shareIcon_" + std::to_string(i + 1));
            ASSERT_TRUE(icon);
            EXPECT_EQ(button->imageForState(kit::ControlState::Normal), icon);
            EXPECT_EQ(button->imageForState(kit::ControlState::Highlighted), icon);
        }
        renderPNG(c.width == 320 ? "" : "_414");
        sheet->cancelShare();
        settle(1);
    }
}

// What each target's button sends, tapped as a finger would, with the picture that a list
// left in the cache.
TEST_F(ShareViewTest, EachTargetSendsTheVideoToItsProviderAndClosesAtOnce)
{
    providersReady();
    showPage();
    auto picture = cachePicture();
    ASSERT_FALSE(picture.empty());
    const std::string link = "http://v.example/s/9";
    auto data = video(
        { { "title", "第一关" }, { "content", "一条命通关" }, { "short_url", link }, { "image", kPicturePath } });
    // The model puts the media base in front of the picture's address.
    ASSERT_EQ(kit::percentEscapeURL(data->body->image.value_or("")), pictureAddress());

    struct Case {
        int tag;
        std::function<void()> check;
    };
    const Case cases[] = {
        { 0,
            [&] {
                ASSERT_EQ(kit::WeChatKit::shareRequests().size(), 1u);
                auto const& sent = kit::WeChatKit::shareRequests().back();
                EXPECT_EQ(sent.scene, 0);
                EXPECT_EQ(sent.title, "第一关");
                EXPECT_EQ(sent.description, "一条命通关");
                EXPECT_EQ(sent.url, link);
                EXPECT_EQ(sent.thumbData, picture);
            } },
        { 1,
            [&] {
                ASSERT_EQ(kit::WeChatKit::shareRequests().size(), 2u);
                EXPECT_EQ(kit::WeChatKit::shareRequests().back().scene, 1);
                EXPECT_EQ(kit::WeChatKit::shareRequests().back().url, link);
            } },
        { 2,
            [&] {
                ASSERT_EQ(kit::QQApi::sentToQZone().size(), 1u);
                auto const& sent = kit::QQApi::sentToQZone().back();
                EXPECT_EQ(sent.url, link);
                EXPECT_EQ(sent.title, "第一关");
                EXPECT_EQ(sent.description, "一条命通关");
                EXPECT_EQ(sent.previewImageData, picture);
            } },
        { 3,
            [&] {
                ASSERT_EQ(kit::WeiboKit::sentMessages().size(), 1u);
                EXPECT_EQ(kit::WeiboKit::sentMessages().back().text, kInvitation + "\n" + link);
                EXPECT_EQ(kit::WeiboKit::sentMessages().back().imageData, picture);
                EXPECT_EQ(kit::WeiboKit::calls().back().values.at(3), "WBTOKEN");
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tag);
        open(data);
        settle(0.3);
        ASSERT_TRUE(isOpen());
        auto before = sharesSent();
        tap(*sheet->shareButtons()[static_cast<std::size_t>(c.tag)]);
        EXPECT_EQ(sharesSent(), before) << "the picture is not read on the main thread";
        ASSERT_TRUE(sentSoon(before + 1));
        c.check();
        // The sheet closes without waiting for the provider's answer.
        EXPECT_TRUE(isClosing());
        EXPECT_EQ(sheet->backgroundColor(), kit::Color::clear());
        settle(0.3);
        EXPECT_FALSE(sheet->superview());
    }
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
    EXPECT_TRUE(kit::Application::sharedApplication().openedURLs().empty());
}

// The cache keeps list pictures at full quality; WeChat refuses a share whose thumbnail
// passes its limit, so a large picture goes as a small copy, while QQ Zone and Weibo, which
// take large pictures, get the cached bytes.
TEST_F(ShareViewTest, ALargePictureGoesToWeChatAsASmallThumbnail)
{
    providersReady();
    showPage();
    // Noise does not compress: 400 x 300 pixels make a PNG far above the limit.
    auto noisy = kit::Image::createPixels(400, 300);
    auto* pixels = noisy->mutablePixels();
    std::uint32_t seed = 12345;
    for (int row = 0; row < 300; ++row) {
        auto* word = reinterpret_cast<std::uint32_t*>(pixels + row * noisy->bytesPerRow());
        for (int column = 0; column < 400; ++column) {
            seed = seed * 1664525u + 1013904223u;
            word[column] = 0xFF000000u | (seed >> 8);
        }
    }
    auto picture = cachePicture(noisy);
    ASSERT_GT(picture.size(), 32u * 1024);
    sheet->setShareData(
        video({ { "title", "第一关" }, { "short_url", "http://v.example/s/9" }, { "image", kPicturePath } }));

    sheet->shareToWXWithScene(0);
    ASSERT_TRUE(sentSoon(1));
    ASSERT_EQ(kit::WeChatKit::shareRequests().size(), 1u);
    auto const& thumb = kit::WeChatKit::shareRequests().back().thumbData;
    ASSERT_FALSE(thumb.empty());
    EXPECT_LE(thumb.size(), 32u * 1024);
    auto decoded = kit::Image::fromData(std::span(reinterpret_cast<const std::uint8_t*>(thumb.data()), thumb.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)->pixelWidth(), 200);
    EXPECT_EQ((*decoded)->pixelHeight(), 150);

    sheet->shareToQZone();
    ASSERT_TRUE(sentSoon(2));
    ASSERT_EQ(kit::QQApi::sentToQZone().size(), 1u);
    EXPECT_EQ(kit::QQApi::sentToQZone().back().previewImageData, picture);
    // The share goes even when the sheet is gone before the picture has been read.
    sheet->shareToSina();
    sheet.reset();
    ASSERT_TRUE(sentSoon(3));
    ASSERT_EQ(kit::WeiboKit::sentMessages().size(), 1u);
    EXPECT_EQ(kit::WeiboKit::sentMessages().back().imageData, picture);
}

// Before the detail has arrived, for a video without a short link and for a picture that
// no list has shown, the targets still send, with empty fields and no picture.
TEST_F(ShareViewTest, MissingFieldsAndPicturesAreSentEmpty)
{
    providersReady();
    showPage();
    struct Case {
        std::string name;
        std::shared_ptr<VideoDetailObject> data;
        std::string title;
        std::string link;
    };
    const Case cases[] = {
        { "no detail", nullptr, "", "" },
        { "failed detail", BaseObject::withDictionary<VideoDetailObject>({ { "code", 0 } }), "", "" },
        { "no short link", video({ { "title", "第二关" }, { "image", kPicturePath } }), "第二关", "" },
        { "picture not cached",
            video({ { "title", "第三关" }, { "short_url", "http://v.example/s/3" }, { "image", kPicturePath } }),
            "第三关", "http://v.example/s/3" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        freshKits();
        kit::WeChatKit::setWXAppInstalled(true);
        kit::WeiboKit::setWeiboAppInstalled(true);
        sheet->setShareData(c.data);

        sheet->shareToWXWithScene(1);
        ASSERT_EQ(kit::WeChatKit::shareRequests().size(), 1u);
        EXPECT_EQ(kit::WeChatKit::shareRequests().back().title, c.title);
        EXPECT_EQ(kit::WeChatKit::shareRequests().back().url, c.link);
        EXPECT_EQ(kit::WeChatKit::shareRequests().back().thumbData, "");

        // QQ takes no link without an address: the kit answers so, and QQManager asks for
        // a new authorisation as it does for every refused send.
        sheet->shareToQZone();
        ASSERT_FALSE(kit::QQApi::calls().empty());
        EXPECT_EQ(kit::QQApi::calls().back().kind, "sendToQZone");
        EXPECT_EQ(kit::QQApi::calls().back().values.at(0), c.link);
        EXPECT_EQ(kit::QQApi::calls().back().values.at(1), c.title);
        if (!c.link.empty()) {
            ASSERT_EQ(kit::QQApi::sentToQZone().size(), 1u);
            EXPECT_EQ(kit::QQApi::sentToQZone().back().previewImageData, "");
        } else {
            EXPECT_EQ(kit::QQApi::calls().back().values.at(2), std::to_string(kit::QQApi::kContentNull));
        }

        sheet->shareToSina();
        ASSERT_EQ(kit::WeiboKit::sentMessages().size(), 1u);
        // Without a link the invitation goes alone, never followed by an empty line.
        EXPECT_EQ(
            kit::WeiboKit::sentMessages().back().text, c.link.empty() ? kInvitation : kInvitation + "\n" + c.link);
        EXPECT_EQ(kit::WeiboKit::sentMessages().back().imageData, "");
        // The no-link case left QQ asking for an authorisation; the next case starts afresh.
        QQManager::sharedInstance().readTencentAuthorizInfo();
    }
}

// Whatever stands in the cached picture's place is not waited on or read whole: anything
// but a regular file within the bound of a picture (a FIFO, a directory, a link to /dev/zero
// or to nothing, a socket, a sparse file of 3 GB) is set aside as it was, with a line in the
// log, and the share goes without a picture.
TEST_F(ShareViewTest, WhatIsNoCachedPictureIsSetAsideAndTheShareGoesWithoutOne)
{
    providersReady();
    showPage();
    sheet->setShareData(
        video({ { "title", "第一关" }, { "short_url", "http://v.example/s/9" }, { "image", kPicturePath } }));
    const std::filesystem::path file = CustomTools::imageCachePath(pictureAddress());
    struct Use {
        const char* name;
        std::function<void()> share;
        std::function<std::string()> sentPicture;
    };
    const Use uses[] = {
        { "WeChat's thumbnail", [&] { sheet->shareToWXWithScene(0); },
            [] { return kit::WeChatKit::shareRequests().back().thumbData; } },
        { "Weibo's picture", [&] { sheet->shareToSina(); },
            [] { return kit::WeiboKit::sentMessages().back().imageData; } },
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.name);
        for (const auto& odd : kOddFiles) {
            SCOPED_TRACE(odd.name);
            ASSERT_TRUE(makeOddFile(file, odd.kind, 3ull << 30));
            auto before = sharesSent();
            testing::internal::CaptureStderr();
            use.share();
            bool sent = sentSoon(before + 1);
            auto log = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(sent);
            EXPECT_EQ(use.sentPicture(), "");
            auto copies = setAsideCopies(file.parent_path(), file.filename().string());
            ASSERT_EQ(copies.size(), 1u) << log;
            EXPECT_TRUE(isOddFile(copies[0], odd.kind));
            EXPECT_NE(log.find(file.filename().string() + " is "), std::string::npos) << log;
            std::filesystem::remove_all(copies[0]);
        }
    }
    // A picture cached afresh goes with the share.
    auto picture = cachePicture();
    sheet->shareToSina();
    ASSERT_TRUE(runUntil([&] { return kit::WeiboKit::sentMessages().back().imageData == picture; }));
}

TEST_F(ShareViewTest, WithoutWeChatTheAlertOffersItsStorePageAndTheSheetCloses)
{
    showPage();
    auto data = video({ { "title", "第一关" }, { "short_url", "http://v.example/s/9" } });
    // Which alert button is clicked, and the address it opens (empty: none).
    const std::pair<std::string, std::string> clicks[] = { { "下载", kit::WeChatKit::kAppStoreURL }, { "取消", "" } };
    for (auto const& [button, address] : clicks) {
        SCOPED_TRACE(button);
        kit::Application::sharedApplication().reset();
        open(data);
        settle(0.3);
        tap(*sheet->shareButtons()[1]);
        EXPECT_TRUE(isClosing());
        auto alerts = kit::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        auto alert = alerts.front();
        EXPECT_EQ(alert->title(), "温馨提示");
        EXPECT_EQ(alert->message(), "您还没有微信,是否下载安装?");
        EXPECT_EQ(alert->tag(), ShareView::kWeChatAlertTag);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "下载");
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "取消");
        EXPECT_TRUE(kit::WeChatKit::shareRequests().empty());

        settle(0.3);
        EXPECT_FALSE(sheet->superview());
        // The page still holds the sheet, which answers the alert after it has closed.
        alert->clickButtonAtIndex(button == "下载" ? alert->cancelButtonIndex() : alert->firstOtherButtonIndex());
        auto const& opened = kit::Application::sharedApplication().openedURLs();
        EXPECT_EQ(opened, address.empty() ? std::vector<std::string> {} : std::vector<std::string> { address });
    }
}

TEST_F(ShareViewTest, ATouchOutsideTheButtonsClosesTheSheet)
{
    providersReady();
    showPage();
    double panelTop = 568 - 164;
    // Where the finger lands, in window coordinates.
    const std::pair<std::string, kit::Point> cases[] = {
        { "dimmed page", { 160, 100 } },
        { "bare panel", { 160, panelTop + 150 } },
        { "heading", { 40, panelTop + 26 } },
        { "between two icons", { 84, panelTop + 80 } },
        { "cancel button", { 280, panelTop + 28 } },
    };
    for (auto const& [name, point] : cases) {
        SCOPED_TRACE(name);
        open(video({ { "title", "第一关" }, { "short_url", "http://v.example/s/9" } }));
        settle(0.3);
        ASSERT_TRUE(isOpen());
        tap(point);
        EXPECT_TRUE(isClosing());
        settle(0.3);
        EXPECT_FALSE(sheet->superview());
    }
    EXPECT_TRUE(kit::WeChatKit::shareRequests().empty());
    EXPECT_TRUE(kit::QQApi::calls().empty());
    EXPECT_TRUE(kit::WeiboKit::sentMessages().empty());
}

// The page keeps one sheet; a share made while the sheet is still sliding away must leave
// it open with the new video, and the end of the old closing must not take it away.
TEST_F(ShareViewTest, OpeningAgainReusesTheSheetAndOutlivesAClosingUnderWay)
{
    providersReady();
    showPage();
    open(video({ { "title", "第一关" }, { "short_url", "http://v.example/s/1" } }));
    settle(0.3);
    sheet->cancelShare();
    advance(0.1);
    ASSERT_TRUE(sheet->superview());
    open(video({ { "title", "第二关" }, { "short_url", "http://v.example/s/2" } }));
    settle(0.5);
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(sheet->backgroundColor(), kit::Color::white(10.0 / 255.0, 0.4));
    ASSERT_EQ(std::ranges::count(page->view()->subviews(), sheet), 1);

    tap(*sheet->shareButtons()[2]);
    ASSERT_EQ(kit::QQApi::sentToQZone().size(), 1u);
    EXPECT_EQ(kit::QQApi::sentToQZone().back().title, "第二关");
    EXPECT_EQ(kit::QQApi::sentToQZone().back().url, "http://v.example/s/2");
    settle(0.3);
    EXPECT_FALSE(sheet->superview());
}

}
}
