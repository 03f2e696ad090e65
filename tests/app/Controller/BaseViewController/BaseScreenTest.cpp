// The frame of the base screen: its bar items, the back-button count, the red dot that
// follows the unread flag on every message button, the tab strips, the page events and
// the channel delegate, the swipe back and the visible screen.

#include "BaseTestSupport.h"

#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/graphics/Image.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/SwipeGestureRecognizer.h"

#include "kit/graphics/Image.h"
#include <cstdlib>
#include <fstream>

#include <cstdlib>
#include <fstream>

namespace zun {
namespace {

// A screen with every bar item, as the tab roots build theirs.
class BarScreen : public BaseViewController {
public:
    // The constructor is private, so each BarScreen lives in a shared_ptr; the tests compare these
    // pointers with the tab stack, the inbox's front listener and the visible screen.
    static std::shared_ptr<BarScreen> create() { return std::shared_ptr<BarScreen>(new BarScreen()); }
    // Runs the base setup before adding the bar items; the message button is added before
    // addMessageKVO, and the red dot is later read as a subview of that button.
    void viewDidLoad() override
    {
        BaseViewController::viewDidLoad();
        setNavigationBarTitle("游戏");
        addNavBarReturnButton();
        addNavBarLeftIcon_Zun();
        addNavBarMessageButton();
        addMessageKVO();
        addNavBarAddButton();
    }
    // Counts taps on the add button; one tap must give exactly one.
    void addAction() override { ++adds; }
    // Used as the action of both tab strips; the cast assumes the sender is a SegmentedControl,
    // and each call records the index selected at that moment.
    void segmentChanged(kit::Control& sender)
    {
        selections.push_back(static_cast<kit::SegmentedControl&>(sender).selectedSegmentIndex());
    }
    int adds = 0;
    std::vector<int> selections;

private:
    BarScreen() = default;
};

// Adds nothing to the shared fixture; it exists so the tests get their own suite name.
class BaseScreenTest : public test::BaseScreenFixture { };

// Counts the message button's direct subviews that carry the new-message tag, so a second dot
// shows as 2 rather than hiding; messageBtn() must not be null.
std::size_t redDots(const BaseViewController& screen)
{
    std::size_t count = 0;
    for (const auto& view : screen.messageBtn()->subviews())
        count += view->tag() == BaseViewController::kNewMessageTag ? 1 : 0;
    return count;
}

// Passing nullptr converts the bounds into the window's coordinates, the space that window->tap
// and window->drag take.
kit::Point centerInWindow(const kit::View& view)
{
    auto frame = view.convertRectTo(view.bounds(), nullptr);
    return { frame.x() + frame.width() / 2, frame.y() + frame.height() / 2 };
}

TEST_F(BaseScreenTest, BarItemsSitUnderTheStatusBarAndTheirButtonsAnswerTaps)
{
    auto screen = BarScreen::create();
    showTabs({ screen });
    // The system bar is hidden, so the screen draws its own bar from the top.
    EXPECT_TRUE(tab(0)->isNavigationBarHidden());
    EXPECT_EQ(screen->origin_Y(), 20u);
    // The bar is 64 high: the 20 of the status bar plus a 44 row, across the full 320 width.
    EXPECT_EQ(screen->navBarBgImgView()->frame(), (kit::Rect { 0, 0, 320, 64 }));
    EXPECT_TRUE(screen->navBarBgImgView()->backgroundColor().pattern);
    EXPECT_EQ(screen->returnBtn()->frame(), (kit::Rect { 0, 20, 44, 44 }));
    // 276 is 320 minus the button's 44, so the message button sits flush right.
    EXPECT_EQ(screen->messageBtn()->frame(), (kit::Rect { 276, 20, 44, 44 }));
    // The add button ends where the message button starts.
    EXPECT_EQ(screen->moreBtn()->frame(), (kit::Rect { 240, 24, 36, 36 }));
    // Keeps the last Label among the bar's subviews as the title.
    std::shared_ptr<kit::Label> title;
    for (const auto& view : screen->navBarBgImgView()->subviews())
        if (auto label = std::dynamic_pointer_cast<kit::Label>(view))
            title = label;
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "游戏");
    EXPECT_DOUBLE_EQ(title->frame().y(), 20);
    // 160 is half of the 320 width, so the title is centred.
    EXPECT_DOUBLE_EQ(title->center().x, 160);
    // A picture of the screen helps to look at it: ZUN_SNAPSHOT_DIR=<folder>.
    if (const char* out = std::getenv("ZUN_SNAPSHOT_DIR")) {
        // Renders the whole window only when the variable is set, so a normal run writes no file.
        auto png = window->render()->pngData();
        std::ofstream(std::string(out) + "/base-bar.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }

    // Adding the add button again leaves one; a tap on it runs the hook.
    screen->addNavBarAddButton();
    // Counts the button by pointer among the bar's subviews.
    std::size_t buttons = 0;
    for (const auto& view : screen->navBarBgImgView()->subviews())
        buttons += view == screen->moreBtn() ? 1 : 0;
    EXPECT_EQ(buttons, 1u);
    // The unchanged total also shows no second copy was added under another pointer.
    EXPECT_EQ(screen->navBarBgImgView()->subviews().size(), 5u);
    window->tap(centerInWindow(*screen->moreBtn()));
    EXPECT_EQ(screen->adds, 1);
    // After removal the accessor returns null.
    screen->removeNavAddButton();
    EXPECT_FALSE(screen->moreBtn());

    // The message button is gated: signed out it presents the login screen.
    window->tap(centerInWindow(*screen->messageBtn()));
    // Lets the animated presentation finish before it is inspected.
    settle();
    auto presented = std::dynamic_pointer_cast<CustomNavigationController>(tabs->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(presented->topViewController()));
    // Nothing was pushed on the tab while signed out.
    EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
    // The gated action was dropped: signing in does not run it later.
    signIn("7");
    // The stack still holds only the root after signing in and dismissing, so no deferred push
    // ran.
    presented->dismissViewControllerAnimated(false);
    settle();
    EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
}

TEST_F(BaseScreenTest, MessageButtonPushesTheConversationListWhenSignedIn)
{
    signIn("7");
    auto screen = BarScreen::create();
    showTabs({ screen });
    window->tap(centerInWindow(*screen->messageBtn()));
    settle();
    // Two controllers: the root plus the pushed conversation list.
    ASSERT_EQ(tab(0)->viewControllers().size(), 2u);
    auto list = tab(0)->topViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<MessageViewController>(list));
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());
    EXPECT_FALSE(tabs->presentedViewController());
}

// A count of 0 before any other clears nothing and sets no title; 0 after 99 keeps "(99)" and tag
// 99; from 100 on a "+" is added, so 120 gives "(120+)" with tag 120.
TEST_F(BaseScreenTest, BackButtonCountKeepsItsLastValueAndMarksHundreds)
{
    auto screen = BarScreen::create();
    showTabs({ screen });
    struct Case {
        int count;
        std::optional<std::string> title;
        int tag;
    } cases[] = {
        { 0, std::nullopt, 0 },
        { 5, "(5)", 5 },
        { 99, "(99)", 99 },
        { 0, "(99)", 99 },
        { 100, "(100+)", 100 },
        { 120, "(120+)", 120 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        screen->updateReturnButtonTitle(c.count);
        EXPECT_EQ(screen->returnBtn()->titleForState(kit::ControlState::Normal), c.title);
        EXPECT_EQ(screen->returnBtn()->tag(), c.tag);
    }
}

TEST_F(BaseScreenTest, BackButtonCountStandsRightOfTheArrowHoweverLong)
{
    auto screen = BarScreen::create();
    showTabs({ screen });
    auto button = screen->returnBtn();
    ASSERT_TRUE(button);
    // Where the arrow is: the columns the bare button draws on.
    auto bare = button->render(1);
    ASSERT_TRUE(bare);
    // A pixel counts as drawn when its top byte is above 0x40, which skips faint edge pixels;
    // arrowEnd ends one column past the rightmost drawn pixel.
    int arrowEnd = -1;
    for (int y = 0; y < bare->pixelHeight(); ++y)
        for (int x = 0; x < bare->pixelWidth(); ++x)
            if ((bare->pixelAt(x, y) >> 24) > 0x40)
                arrowEnd = std::max(arrowEnd, x + 1);
    ASSERT_GT(arrowEnd, 0);

    // Counts of one to four digits; 8000 takes the "+" form.
    for (int count : { 5, 99, 120, 8000 }) {
        SCOPED_TRACE(count);
        screen->updateReturnButtonTitle(count);
        (void)window->render();
        auto label = button->titleLabel();
        kit::Rect title = label->frame();
        EXPECT_GE(title.minX(), arrowEnd);
        // The whole count shows, none of it cut away.
        EXPECT_GE(title.width(), label->sizeThatFits({ 0, 0 }).width);
    }
}

TEST_F(BaseScreenTest, RedDotFollowsTheUnreadFlagOnEveryMessageButton)
{
    auto first = BarScreen::create();
    auto second = BarScreen::create();
    // Only the first tab is on screen, so the second screen's view is loaded by hand to give it a
    // message button.
    showTabs({ first, second });
    (void)second->view();
    EXPECT_EQ(redDots(*first), 0u);

    app().setReceiveRemoteNot(true);
    EXPECT_EQ(redDots(*first), 1u);
    EXPECT_EQ(redDots(*second), 1u);
    // True again carries equal old and new values: no second dot.
    app().setReceiveRemoteNot(true);
    EXPECT_EQ(redDots(*first), 1u);
    EXPECT_EQ(redDots(*second), 1u);

    // A screen made while the flag is up shows the dot at once.
    auto third = BarScreen::create();
    (void)third->view();
    EXPECT_EQ(redDots(*third), 1u);
    auto dot = third->messageBtn()->viewWithTag(BaseViewController::kNewMessageTag);
    // The dot's origin is measured in the message button's own coordinates.
    EXPECT_EQ(dot->frame().origin, (kit::Point { 23.5, 3.5 }));

    app().setReceiveRemoteNot(false);
    EXPECT_EQ(redDots(*first), 0u);
    EXPECT_EQ(redDots(*second), 0u);
    EXPECT_EQ(redDots(*third), 0u);

    // After removeMessageKVO the dot no longer follows.
    second->removeMessageKVO();
    app().setReceiveRemoteNot(true);
    EXPECT_EQ(redDots(*first), 1u);
    EXPECT_EQ(redDots(*second), 0u);
}

TEST_F(BaseScreenTest, TabStripsRegisterTheirActionAndTheFullOneSelectsTheFirstTab)
{
    auto screen = BarScreen::create();
    showTabs({ screen });
    std::size_t subviews = screen->view()->subviews().size();
    // An empty item list gives no strip and adds no subview.
    EXPECT_FALSE(screen->addSegmentSelectedControlWithItems({}, &BarScreen::segmentChanged));
    EXPECT_EQ(screen->view()->subviews().size(), subviews);

    auto strip = screen->addSegmentSelectedControlWithItems({ "最新", "最热" }, &BarScreen::segmentChanged);
    ASSERT_TRUE(strip);
    // The strip starts at 64, under the bar, and is 43 high.
    EXPECT_EQ(strip->frame(), (kit::Rect { 0, 64, 320, 43 }));
    // Adding the strip already selects index 0 and fires the action once.
    EXPECT_EQ(screen->selections, std::vector<int>({ 0 }));
    EXPECT_EQ(screen->view()->subviews().size(), subviews + 2);
    // Two subviews are added: the strip and a 1-high line at 106, which is 64 + 43 - 1, the
    // strip's bottom row.
    EXPECT_EQ(screen->view()->subviews().back()->frame(), (kit::Rect { 0, 106, 320, 1 }));
    // With two segments over 320, x 240 lies in the second half, and y 85 is inside the strip's 64
    // to 107.
    window->tap({ 240, 85 });
    EXPECT_EQ(screen->selections, std::vector<int>({ 0, 1 }));

    // The compact strip is as wide as the sum of its item widths, 30 high and attached to no view.
    auto compact = screen->getSegmentControlWithItems({ "视频", "动态" }, &BarScreen::segmentChanged);
    ASSERT_TRUE(compact->segmentItem_widthList());
    double sum = 0;
    for (double width : *compact->segmentItem_widthList())
        sum += width;
    EXPECT_DOUBLE_EQ(compact->frame().width(), sum);
    EXPECT_DOUBLE_EQ(compact->frame().height(), 30);
    EXPECT_FALSE(compact->superview());
    // Setting the index in code fires the action too, which appends 1.
    compact->setSelectedSegmentIndex(1);
    EXPECT_EQ(screen->selections, std::vector<int>({ 0, 1, 1 }));
}

TEST_F(BaseScreenTest, AppearingScreenCountsAsAPageAndTakesTheChannel)
{
    auto root = BarScreen::create();
    showTabs({ root });
    // Showing the tabs makes the root appear, which opens its page by class name.
    EXPECT_EQ(kit::Analytics::openPages(), std::vector<std::string>({ "BarScreen" }));
    // The channel's delegate is the inbox; the screen that appeared last hears its news.
    EXPECT_TRUE(MessageInbox::sharedInbox().isInstalled());
    EXPECT_EQ(MessageInbox::sharedInbox().frontListener(), std::static_pointer_cast<MessageInboxListener>(root));

    auto list = MessageViewController::create();
    tab(0)->pushViewController(list, true);
    settle();
    EXPECT_EQ(kit::Analytics::openPages(), std::vector<std::string>({ "MessageViewController" }));
    // The screen that appeared last becomes the inbox's front listener.
    EXPECT_EQ(MessageInbox::sharedInbox().frontListener(), std::static_pointer_cast<MessageInboxListener>(list));
    EXPECT_EQ(
        kit::Analytics::events().back(), (kit::Analytics::Event { "beginLogPageView", { "MessageViewController" } }));

    tab(0)->popViewControllerAnimated(false);
    // Popping ends the list's page and gives both page and channel back to the root.
    EXPECT_EQ(kit::Analytics::openPages(), std::vector<std::string>({ "BarScreen" }));
    EXPECT_EQ(MessageInbox::sharedInbox().frontListener(), std::static_pointer_cast<MessageInboxListener>(root));
    EXPECT_TRUE(MessageInbox::sharedInbox().isInstalled());
}

TEST_F(BaseScreenTest, OnlyPushedScreensGoBackWithARightSwipe)
{
    auto root = BarScreen::create();
    showTabs({ root });
    auto swipes = [](const kit::ViewController& screen) {
        std::size_t count = 0;
        // view() is not const, hence the const_cast.
        for (const auto& recognizer : const_cast<kit::ViewController&>(screen).view()->gestureRecognizers())
            count += recognizer->kind() == kit::GestureKind::Swipe ? 1 : 0;
        return count;
    };
    EXPECT_EQ(swipes(*root), 0u);
    // A swipe on the root does nothing.
    window->drag({ 40, 300 }, { 240, 300 }, 4);
    EXPECT_EQ(tab(0)->viewControllers().size(), 1u);

    auto pushed = BarScreen::create();
    tab(0)->pushViewController(pushed, true);
    settle();
    EXPECT_EQ(swipes(*pushed), 1u);
    window->drag({ 40, 300 }, { 240, 300 }, 4);
    settle();
    // The swipe on the pushed screen popped it, leaving the root on top.
    EXPECT_EQ(tab(0)->viewControllers().size(), 1u);
    EXPECT_EQ(tab(0)->topViewController(), root);

    // The root of a new navigation controller, as a presented flow has, gets none.
    auto login = IntroduceViewController::create();
    // flow holds the navigation controller, so login is its root while it is checked.
    auto flow = CustomNavigationController::create(login);
    EXPECT_EQ(swipes(*login), 0u);
}

TEST_F(BaseScreenTest, VisibleScreenFollowsTheSelectedTabAndEveryPresentation)
{
    // Before any tab controller is shown there is no visible controller.
    EXPECT_FALSE(CustomTabBarController::visibleViewController());
    auto games = BarScreen::create();
    auto discover = BarScreen::create();
    showTabs({ games, discover });
    // Each selected tab shows the top of its own stack.
    EXPECT_EQ(CustomTabBarController::visibleScreen(), games);
    tabs->setSelectedIndex(1);
    EXPECT_EQ(CustomTabBarController::visibleScreen(), discover);

    auto pushed = BarScreen::create();
    tab(1)->pushViewController(pushed, false);
    // Pushing without animation changes the visible screen at once.
    EXPECT_EQ(CustomTabBarController::visibleScreen(), pushed);

    // A presented navigation controller shows its top screen, and one presented from
    // inside it shows its own.
    pushed->presentRecordScreenVC();
    settle();
    auto record = std::dynamic_pointer_cast<CustomNavigationController>(tabs->presentedViewController());
    ASSERT_TRUE(record);
    // The visible controller is the top of the presented navigation controller, not that
    // controller itself.
    EXPECT_EQ(CustomTabBarController::visibleViewController(), record->topViewController());
    auto recordPage = CustomTabBarController::visibleScreen();
    ASSERT_TRUE(recordPage);
    recordPage->presentLoginVC();
    settle();
    auto visible = CustomTabBarController::visibleViewController();
    // The login presented from the record page is now the visible controller.
    EXPECT_TRUE(std::dynamic_pointer_cast<IntroduceViewController>(visible));

    // The app stays in portrait whatever the shown screen, as every base screen asks.
    kit::Application::sharedApplication().rotateDevice(kit::DeviceOrientation::LandscapeLeft);
    // Rotating the device leaves the status bar in portrait.
    EXPECT_EQ(kit::Application::sharedApplication().statusBarOrientation(), kit::InterfaceOrientation::Portrait);
    EXPECT_EQ(kit::Application::sharedApplication().statusBarStyle(), kit::StatusBarStyle::LightContent);

    visible->dismissViewControllerAnimated(false);
    // Dismissing the login gives back the record page that presented it.
    EXPECT_EQ(CustomTabBarController::visibleScreen(), recordPage);
}

}
}
