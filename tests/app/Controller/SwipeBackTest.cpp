// A right swipe takes a pushed screen back, but not where the finger lies on something that
// scrolls to the side: the chat's emoji panel, a game's screenshots, another user's photo
// wall and the hot-user game strip turn their pages under a stroke as long as a person's
// quick swipe and never close their screen, at their first page too (they bounce, as the
// phone's do). Where nothing scrolls to the side (the bar, the chat's add panel) the same
// stroke goes back. Strokes go through the window as the mouse does: a press, moves 40 ms
// apart and a release.

#include "Common/Zun_Application.h"
#include "Controller/Discover/HotUserViewController.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Model/Game/GameItem.h"
#include "Model/User/UserBody.h"
#include "View/CustomView/TabSegmentControl.h"
#include "View/chatView/AddView.h"
#include "View/chatView/ExpressionView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TileScrollView.h"
#include "support/ScreenFixture.h"

#include <functional>
#include <string>

namespace zun::test {
namespace {

class SwipeBackTest : public ScreenFixture {
protected:
    // Pushes the screen over a bare root as a row or a head does, and lets the push end.
    template<typename T> std::shared_ptr<T> push(std::shared_ptr<T> screen)
    {
        m_root = show(BaseViewController::create());
        m_root->navigationController()->pushViewController(screen, true);
        settle();
        return screen;
    }
    // A press, moves 40 ms apart along the line and a release, then the page settles.
    void stroke(kit::Point from, kit::Point to, int steps = 8)
    {
        window()->touchDown(from);
        for (int i = 1; i <= steps; ++i) {
            advance(0.04);
            double t = double(i) / steps;
            window()->touchMove({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
        }
        window()->touchUp(to);
        settle();
    }
    // The reported stroke: 240 points to the right in eight steps (window pixels 150 to 630
    // at scale 2).
    void swipeRight(kit::Point from) { stroke(from, { from.x + 240, from.y }); }
    void swipeLeft(kit::Point from) { stroke(from, { from.x - 240, from.y }); }
    // Where a finger lands on the part of the view that shows, in the window.
    static kit::Point landing(const kit::View& view, double x = 75)
    {
        auto frame = view.convertRectTo(view.bounds(), nullptr);
        return { x, frame.midY() };
    }
    // The title of the pushed screen's bar, where nothing scrolls.
    static constexpr kit::Point kBar { 80, 42 };

    std::shared_ptr<BaseViewController> m_root;
};

TEST_F(SwipeBackTest, TheEmojiPanelTurnsItsPagesUnderTheStrokeThatClosedTheChat)
{
    signIn("42");
    auto me = std::make_shared<UserBody>();
    me->nickname = "neo";
    Zun_Application::sharedApplication().setUserbody(me);
    auto openChat = [&] {
        auto chat = ChatViewController::create();
        chat->setUid("7");
        chat->setNickname("小明");
        return push(chat);
    };
    auto chat = openChat();
    tap(*chat->expression_keyboard());
    settle();
    ASSERT_TRUE(chat->expressionView());
    auto panel = chat->expressionView()->scrollView();
    auto dots = chat->expressionView()->pageControl();
    const double width = panel->bounds().width();
    const kit::Point finger = landing(*panel);
    swipeLeft({ finger.x + 240, finger.y });
    swipeLeft({ finger.x + 240, finger.y });
    ASSERT_EQ(dots->currentPage(), 2);

    swipeRight(finger);
    EXPECT_EQ(visibleScreen(), chat) << "the stroke closed the chat";
    EXPECT_EQ(panel->contentOffset().x, width);
    EXPECT_EQ(dots->currentPage(), 1);

    // From the last page five strokes turn five pages; at the first page the panel bounces.
    for (int i = 0; i < 7; ++i)
        swipeLeft({ finger.x + 240, finger.y });
    ASSERT_EQ(dots->currentPage(), 8);
    for (int i = 0; i < 5; ++i)
        swipeRight(finger);
    EXPECT_EQ(dots->currentPage(), 3);
    for (int i = 0; i < 4; ++i)
        swipeRight(finger);
    EXPECT_EQ(panel->contentOffset().x, 0);
    EXPECT_EQ(visibleScreen(), chat);
    EXPECT_EQ(m_root->navigationController()->viewControllers().size(), 2u);

    // The bar still goes back.
    swipeRight(kBar);
    EXPECT_EQ(visibleScreen(), m_root);

    // The add panel holds two buttons and nothing that scrolls: the stroke goes back there.
    chat = openChat();
    tap(*chat->add_keyboard());
    settle();
    ASSERT_TRUE(chat->addViewShow());
    swipeRight(landing(*chat->addView()));
    EXPECT_EQ(visibleScreen(), m_root);
}

TEST_F(SwipeBackTest, EveryStripThatScrollsSidewaysTakesTheStrokeFromTheSwipeBack)
{
    signIn("42");
    // The screen's strip, found afresh at each look: a table may build its row again.
    auto sideways = [this]() -> std::shared_ptr<kit::ScrollView> {
        window()->layoutIfNeeded();
        for (const auto& scroll : findAll<kit::ScrollView>())
            if (scroll->contentSize().width > scroll->bounds().width())
                return scroll;
        return nullptr;
    };
    struct Case {
        const char* name;
        // Pushes the screen and lets it show what the answers hold; false when they did not come.
        std::function<bool()> open;
    };
    const Case cases[] = {
        { "a game's screenshots",
            [this] {
                answer("/Video/getHotVideoAPI", R"({"code":1,"body":[]})");
                answer("/Category/getGameInfoAPI",
                    R"({"code":1,"body":{"about":"赛车","image_list":["/s/1.png","/s/2.png","/s/3.png"]}})");
                auto page = GameStoreViewController::create();
                auto game = std::make_shared<GameItem>();
                game->gid = "9";
                game->title = "极品飞车";
                page->setGame(game);
                push(page);
                page->segmentControl()->setSelectedSegmentIndex(1);
                return runUntil([&] { return page->videoObj() && page->gameDetailObj(); });
            } },
        { "another user's photo wall",
            [this] {
                std::string photos;
                for (int i = 0; i < 9; ++i)
                    photos += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + R"(","img_url":"/p/)"
                        + std::to_string(i) + R"(.png"})";
                answer("/User/getUserInfoByParamAPI",
                    R"({"code":1,"body":{"uid":"5","nickname":"小明","photos":[)" + photos + "]}}");
                auto page = OthersInfoViewController::create();
                page->setUid("5");
                page->setNickname("小明");
                push(page);
                return runUntil([&] { return page->userInfoObj() != nullptr; });
            } },
        { "the hot-user game strip",
            [this] {
                std::string games;
                for (int n = 1; n <= 8; ++n)
                    games += std::string(n > 1 ? "," : "") + R"({"gid":")" + std::to_string(n)
                        + R"(","title":"热门游戏)" + std::to_string(n) + "\"}";
                answer("/Category/getHotGamesAPI", R"({"code":1,"body":[)" + games + "]}");
                answer("/User/getUserRankingAPI", R"({"code":1,"body":[]})");
                auto page = HotUserViewController::create();
                push(page);
                return runUntil([&] { return page->hotGameObj() != nullptr; });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open()) << "the screen's answer did not come";
        auto strip = sideways();
        ASSERT_TRUE(strip) << "no strip that scrolls sideways";
        auto screen = visibleScreen();
        ASSERT_NE(screen, m_root);
        const kit::Point finger = landing(*strip);
        swipeLeft({ finger.x + 240, finger.y });
        double moved = sideways()->contentOffset().x;
        ASSERT_GT(moved, 0) << "the strip did not scroll";

        swipeRight(finger);
        EXPECT_EQ(visibleScreen(), screen) << "the stroke closed the screen";
        EXPECT_LT(sideways()->contentOffset().x, moved);
        swipeRight(finger);
        swipeRight(finger);
        EXPECT_EQ(visibleScreen(), screen) << "the stroke at the first page closed the screen";
        EXPECT_EQ(sideways()->contentOffset().x, 0);

        swipeRight(kBar);
        EXPECT_EQ(visibleScreen(), m_root) << "the bar did not go back";
    }
}

// The swipe's pop slides the screen away to the right in the picture, over the screen it
// uncovers, as the back button's does.
TEST_F(SwipeBackTest, TheScreenASwipeTakesBackSlidesAwayToTheRight)
{
    auto screen = push(BaseViewController::create());
    m_root->view()->setBackgroundColor(kit::Color::rgb255(255, 0, 0));
    screen->view()->setBackgroundColor(kit::Color::rgb255(0, 0, 255));
    constexpr uint32_t kRed = 0xFFFF0000;
    constexpr uint32_t kBlue = 0xFF0000FF;
    // The swipe goes back as soon as the finger has gone far enough; the finger lifts there.
    window()->touchDown(kBar);
    kit::Point finger = kBar;
    for (int i = 1; i <= 8 && visibleScreen() == screen; ++i) {
        advance(0.04);
        finger = { kBar.x + 30 * i, kBar.y };
        window()->touchMove(finger);
    }
    ASSERT_EQ(visibleScreen(), m_root);
    window()->touchUp(finger);
    // Half way the screen's left edge is at the middle of the window.
    advance(kit::NavigationController::kPushDuration / 2);
    auto picture = window()->render(1);
    EXPECT_EQ(picture->pixelAt(100, 400), kRed);
    EXPECT_EQ(picture->pixelAt(220, 400), kBlue);
    settle();
    EXPECT_EQ(window()->render(1)->pixelAt(220, 400), kRed);
}

}
}
