// The user head as a person sees and uses it: the background and inner picture of each
// style, the picture that an answer's head address loads (the media base taken off a full
// address), the placeholder that stays when there is no picture, the badge, and a tap
// that passes the login gate and opens the own profile or another user's page.

#include "View/CustomView/UserHeadView.h"
#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/RemoteImageMemoryCache.h"
#include "Common/Zun_Application.h"
#include "Model/Game/HotUserItem.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"

#include "support/ScreenFixture.h"
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zun::test {
namespace {

// What a tapped head asked of the screens.
struct OpenedUser {
    std::string uid;
    std::string nickname;
    bool own = false;
    friend bool operator==(const OpenedUser&, const OpenedUser&) = default;
};

class UserHeadViewTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        RemoteImage::sharedImageCache()->reset();
        // A stand-in of the screens' part: the gate presents the login screen while
        // signed out and drops the block.
        UserHeadView::setOpener({
            [this](std::function<void()> block) {
                if (Zun_Application::sharedApplication().isLogin())
                    block();
                else
                    ++loginPresented;
            },
            [this](const std::string& uid, const std::string& nickname, bool own) {
                opened.push_back({ uid, nickname, own });
            },
        });
        screen = kit::ViewController::create();
        showRoot(screen);
    }
    void TearDown() override
    {
        UserHeadView::setOpener({});
        ScreenFixture::TearDown();
    }

    std::shared_ptr<UserHeadView> addHead(kit::Rect frame, int style)
    {
        auto head = UserHeadView::create(frame, style);
        screen->view()->addSubview(head);
        return head;
    }
    // A head address as an answer model makes it (the media base put in front).
    static std::optional<std::string> userfaceOf(const nlohmann::json& userface)
    {
        nlohmann::json dictionary = { { "uid", "5" }, { "nickname", "小红" } };
        if (!userface.is_null())
            dictionary["userface"] = userface;
        return BaseObject::withDictionary<HotUserItem>(dictionary)->userface;
    }
    static StandInAnswer picture(kit::Color colour)
    {
        auto png = kit::Image::withColor(colour, { 4, 4 }, 1)->pngData();
        return StandInAnswer::text(std::string(png->begin(), png->end()), "image/png");
    }
    static std::uint32_t colourOf(const std::shared_ptr<kit::Image>& image) { return image ? image->pixelAt(0, 0) : 0; }
    static std::uint32_t placeholderColour()
    {
        return colourOf(CustomTools::getLocalImageWithName(UserHeadView::kPlaceholderImage));
    }

    std::shared_ptr<kit::ViewController> screen;
    int loginPresented = 0;
    std::vector<OpenedUser> opened;
};

TEST_F(UserHeadViewTest, EachStyleHasItsBackgroundAndACentredCircularPicture)
{
    struct Case {
        int style;
        kit::Rect frame;
        const char* background; // none: a bare view
        const char* inner; // the default picture, which also fixes the side of styles 0 and 1
        double side;
    } cases[] = {
        { UserHeadView::Normal, { 10, 80, 55, 55 }, "head_bg_normal", "head_normal_default", 0 },
        { UserHeadView::Small, { 80, 80, 29, 29 }, "head_bg_small", "head_small_default", 0 },
        { UserHeadView::Large, { 120, 80, 100, 100 }, "register_head_bg", "register_head_default", 80 },
        { 7, { 240, 80, 40, 40 }, nullptr, nullptr, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto head = addHead(c.frame, c.style);
        if (!c.background) {
            EXPECT_EQ(head->image(), nullptr);
            EXPECT_EQ(head->head(), nullptr);
            EXPECT_TRUE(head->subviews().empty());
            EXPECT_FALSE(head->isUserInteractionEnabled());
            continue;
        }
        ASSERT_NE(head->image(), nullptr);
        EXPECT_EQ(head->image()->size(), CustomTools::getLocalImageWithName(c.background)->size());
        EXPECT_TRUE(head->isUserInteractionEnabled());
        auto inner = CustomTools::getLocalImageWithName(c.inner);
        const double side = c.side > 0 ? c.side : inner->size().width;
        ASSERT_NE(head->head(), nullptr);
        EXPECT_EQ(head->head()->frame(),
            (kit::Rect { (c.frame.size.width - side) / 2, (c.frame.size.height - side) / 2, side, side }));
        EXPECT_EQ(head->head()->cornerRadius(), side / 2);
        EXPECT_TRUE(head->head()->clipsToBounds());
        EXPECT_EQ(colourOf(head->headImage()), colourOf(inner));
    }
    // The plain maker is a normal head 55 by 55 at the origin.
    auto plain = UserHeadView::create();
    EXPECT_EQ(plain->frame(), (kit::Rect { 0, 0, 55, 55 }));
    EXPECT_EQ(plain->image()->size(), CustomTools::getLocalImageWithName("head_bg_normal")->size());
    renderPNG();
}

TEST_F(UserHeadViewTest, AnAnswersHeadAddressLoadsWithoutTheMediaBasePutInFrontOfAFullAddress)
{
    const auto red = kit::Color::rgb(1, 0, 0);
    server().answer("/face/a.png", picture(red));
    server().answer("/full/b.png", picture(kit::Color::rgb(0, 0, 1)));
    server().answer("/face/%E5%A4%B4.png", picture(kit::Color::rgb(0, 1, 0)));
    struct Case {
        const char* name;
        nlohmann::json userface; // as the server sends it
        std::string loads; // the address asked for
        std::string path; // the path the stand-in saw
    } cases[] = {
        { "a relative path", "/face/a.png", server().url("/face/a.png"), "/face/a.png" },
        // The full address on the media host itself: only the prefix the model added goes.
        { "a full address", server().url("/full/b.png"), server().url("/full/b.png"), "/full/b.png" },
        { "a path to escape", "/face/头.png", server().url("/face/%E5%A4%B4.png"), "/face/%E5%A4%B4.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        auto head = addHead({ 10, 100, 55, 55 }, UserHeadView::Normal);
        head->setHeadImageWithUrl(userfaceOf(c.userface));
        EXPECT_EQ(head->headImageUrl(), c.loads);
        // The placeholder shows while the picture loads.
        EXPECT_EQ(colourOf(head->headImage()), placeholderColour());
        ASSERT_TRUE(runUntil([&] { return colourOf(head->headImage()) != placeholderColour(); }));
        ASSERT_EQ(server().requestCount(), 1u);
        EXPECT_EQ(server().lastRequest()->path, c.path);
    }
    // A text that is not from a model and lacks the media base loads unchanged.
    auto head = addHead({ 10, 100, 55, 55 }, UserHeadView::Normal);
    head->setHeadImageWithUrl(server().url("/face/a.png"));
    EXPECT_EQ(head->headImageUrl(), server().url("/face/a.png"));
    EXPECT_EQ(colourOf(head->headImage()), colourOf(kit::Image::withColor(red, { 1, 1 }, 1)));
}

TEST_F(UserHeadViewTest, ThePlaceholderStaysWithoutAPictureAndAfterAFailedLoad)
{
    server().fail("/face/missing.png", 404);
    server().hold("/face/slow.png", picture(kit::Color::rgb(0, 0, 1)));
    for (int style : { UserHeadView::Normal, UserHeadView::Small, UserHeadView::Large }) {
        SCOPED_TRACE(style);
        auto head = addHead({ 10, 100, 55, 55 }, style);
        head->setHeadImageWithUrl(userfaceOf(nullptr));
        EXPECT_EQ(colourOf(head->headImage()), placeholderColour());
        head->setHeadImageWithUrl(std::string());
        EXPECT_EQ(colourOf(head->headImage()), placeholderColour());

        head->setHeadImageWithUrl(userfaceOf("/face/missing.png"));
        ASSERT_TRUE(runUntil([&] { return !RemoteImage::isLoading(*head->head()); }));
        EXPECT_EQ(colourOf(head->headImage()), placeholderColour());
    }
    // A reused row that loads its previous user's picture and then shows a user without
    // one keeps the placeholder when the old picture arrives.
    auto head = addHead({ 10, 100, 55, 55 }, UserHeadView::Normal);
    head->setHeadImageWithUrl(userfaceOf("/face/slow.png"));
    ASSERT_TRUE(runUntil([&] { return server().requestsTo("/face/slow.png").size() == 1; }));
    head->setHeadImageWithUrl(std::nullopt);
    EXPECT_FALSE(RemoteImage::isLoading(*head->head()));
    server().release();
    settle(1);
    EXPECT_EQ(colourOf(head->headImage()), placeholderColour());
}

TEST_F(UserHeadViewTest, TheBadgeIsMadeOnceThenShownAndHidden)
{
    auto head = addHead({ 10, 100, 55, 55 }, UserHeadView::Normal);
    EXPECT_EQ(head->newMsgTag(), nullptr);
    head->removeNewMessageTag();
    EXPECT_EQ(head->newMsgTag(), nullptr);

    head->addNewMessageTag("3");
    auto badge = head->newMsgTag();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->frame(), (kit::Rect { 35, 0, 20, 20 }));
    EXPECT_EQ(badge->backgroundColor(), kit::Color::rgb255(243, 60, 44));
    EXPECT_EQ(badge->cornerRadius(), 10);
    EXPECT_EQ(badge->titleLabel()->font(), kit::Font::systemFont(10));
    EXPECT_EQ(badge->titleForState(kit::ControlState::Normal), "3");
    EXPECT_EQ(head->subviews().back(), badge); // over the picture
    EXPECT_FALSE(badge->isHidden());
    renderPNG();

    head->removeNewMessageTag();
    EXPECT_TRUE(badge->isHidden());
    head->addNewMessageTag("12");
    EXPECT_EQ(head->newMsgTag(), badge);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->titleForState(kit::ControlState::Normal), "12");
}

TEST_F(UserHeadViewTest, ATapOpensTheOwnProfileOrAnotherUsersPageOrSaysTheUserIsMissing)
{
    struct Case {
        const char* name;
        std::optional<std::string> uid;
        std::optional<std::string> nickname;
        std::vector<OpenedUser> opened;
        bool toast;
    } cases[] = {
        { "another user", "8", "小红", { { "8", "小红", false } }, false },
        { "the signed-in user", "7", "我", { { "7", "我", true } }, false },
        { "the signed-in user with leading zeros", "007", "我", { { "007", "我", true } }, false },
        { "no nickname", "8", std::nullopt, {}, true },
        { "an empty nickname", "8", "", {}, true },
        { "no uid", std::nullopt, "小红", {}, true },
    };
    signIn("7");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        settle();
        auto head = addHead({ 100, 200, 55, 55 }, UserHeadView::Normal);
        head->setUid(c.uid);
        head->setNickname(c.nickname);
        tap(*head);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(findText(UserHeadView::kNoSuchUser) != nullptr, c.toast);
        head->removeFromSuperview();
    }
    EXPECT_EQ(loginPresented, 0);
}

TEST_F(UserHeadViewTest, ATapWhileSignedOutOnlyPresentsTheLoginAndATouchGoesNoFurther)
{
    struct Container : kit::View {
        Container()
            : kit::View({ 0, 0, 320, 568 })
        {
        }
        int touchesSeen = 0;
        void touchesBegan(const kit::TouchSet&, const kit::Event*) override { ++touchesSeen; }
        void touchesEnded(const kit::TouchSet&, const kit::Event*) override { ++touchesSeen; }
    };
    auto container = kit::View::make<Container>();
    screen->view()->addSubview(container);
    auto head = UserHeadView::create({ 100, 200, 55, 55 }, UserHeadView::Normal);
    container->addSubview(head);
    head->setUid("8");
    head->setNickname("小红");

    tap(*head);
    EXPECT_EQ(loginPresented, 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(container->touchesSeen, 0);
    // The gate dropped the tap: signing in later opens nothing by itself.
    signIn("7");
    settle();
    EXPECT_TRUE(opened.empty());

    // Once signed in, a container may send the tap on by hand, without touches.
    head->touchesEnded({}, nullptr);
    EXPECT_EQ(opened, (std::vector<OpenedUser> { { "8", "小红", false } }));
}

}
}
