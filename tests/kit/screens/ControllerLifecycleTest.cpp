/*
 * Drives view controllers through loading, pushing, popping, presenting, dismissing, tab selection
 * and rotation inside a window, and checks the order of the lifecycle hooks each one receives.
 * LoggingScreen appends "name.hook" entries to a vector owned by the fixture, with "(a)" marking
 * animated calls, so each test compares that vector with an expected sequence. The fixture resets
 * the shared application before and after each test. It finishes pending transitions in TearDown
 * so an animation left running cannot carry into the next test. Animated transitions only complete
 * once advance has moved the clock past their duration.
 */
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"
#include "support/Fixture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace kit;

namespace {

// A screen that writes every lifecycle call into a shared log.
class LoggingScreen : public ViewController {
public:
    // Builds through new and then calls logAs. logAs is a separate method so that a subclass built
    // with its own new, as PushingRoot is, can be given a name and a log after construction.
    static std::shared_ptr<LoggingScreen> create(std::string name, std::vector<std::string>* log)
    {
        auto s = std::shared_ptr<LoggingScreen>(new LoggingScreen());
        s->logAs(std::move(name), log);
        return s;
    }
    // The log pointer is not owned. It must outlive the screen, and the fixture's log member does
    // so for the length of each test.
    void logAs(std::string name, std::vector<std::string>* log)
    {
        m_name = std::move(name);
        m_log = log;
    }
    // viewDidLoad takes no animated flag, so it always records a plain "load" entry.
    void viewDidLoad() override { add("load"); }
    // Animated calls get an "(a)" suffix, so the expected sequences also check the animated flag
    // that each transition passes to its hooks.
    void viewWillAppear(bool animated) override { add(animated ? "willAppear(a)" : "willAppear"); }
    void viewDidAppear(bool animated) override { add(animated ? "didAppear(a)" : "didAppear"); }
    void viewWillDisappear(bool animated) override { add(animated ? "willDisappear(a)" : "willDisappear"); }
    void viewDidDisappear(bool animated) override { add(animated ? "didDisappear(a)" : "didDisappear"); }
    // Answers from the public m_orientations field, which a test may change between two rotations
    // to change the screen's answer.
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override { return m_orientations; }

    unsigned m_orientations = InterfaceOrientationMask::AllButUpsideDown;

private:
    // Builds the entry from the name and the hook, e.g. "B" and "willAppear" give "B.willAppear".
    // m_log is dereferenced without a check, so logAs must run before any hook can fire.
    void add(const std::string& what) { m_log->push_back(m_name + "." + what); }
    std::string m_name;
    std::vector<std::string>* m_log = nullptr;
};

class ControllerLifecycleTest : public zun::test::Fixture {
protected:
    // Resets the shared application before the window is created, so no root or state from an
    // earlier test is seen. The window covers the main screen, which is 320 by 568 as the frame
    // checks below show.
    void SetUp() override
    {
        Fixture::SetUp();
        Application::sharedApplication().reset();
        window = ApplicationWindow::create(Screen::mainScreen().bounds());
    }
    void TearDown() override
    {
        // Completes any animated transition still under way before the application is reset, so
        // nothing stays pending into the next test.
        ViewController::finishPendingTransitions();
        Application::sharedApplication().reset();
        Fixture::TearDown();
    }

    std::shared_ptr<ApplicationWindow> window;
    std::vector<std::string> log;
};

// The view is created on first access only. A second access returns the same view without another
// load, and its frame matches the 320 by 568 screen.
TEST_F(ControllerLifecycleTest, ViewLoadsLazilyOnce)
{
    auto a = LoggingScreen::create("A", &log);
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(log.empty());
    auto v = a->view();
    EXPECT_EQ(a->view(), v);
    EXPECT_EQ(log, std::vector<std::string>({ "A.load" }));
    EXPECT_EQ(v->frame().size.width, 320);
    EXPECT_EQ(v->frame().size.height, 568);
}

// Pushing loads B and starts both will-hooks at once. The did-hooks wait for kPushDuration to
// pass.
TEST_F(ControllerLifecycleTest, PushAndPopCallHooksInThePhonesOrder)
{
    auto a = LoggingScreen::create("A", &log);
    auto nav = NavigationController::create(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    EXPECT_EQ(log, std::vector<std::string>({ "A.load", "A.willAppear", "A.didAppear" }));

    log.clear();
    auto b = LoggingScreen::create("B", &log);
    nav->pushViewController(b, true);
    EXPECT_EQ(log, std::vector<std::string>({ "B.load", "A.willDisappear(a)", "B.willAppear(a)" }));
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(nav->topViewController(), b);
    // The appearance ends only when the push animation has run.
    advance(ViewController::kPushDuration / 2);
    EXPECT_EQ(log.size(), 3u);
    // Half a duration plus a full one is 1.5 push durations, past the end. Both did-hooks
    // therefore fire, A's before B's.
    advance(ViewController::kPushDuration);
    EXPECT_EQ(log,
        std::vector<std::string>(
            { "B.load", "A.willDisappear(a)", "B.willAppear(a)", "A.didDisappear(a)", "B.didAppear(a)" }));
    EXPECT_EQ(b->view()->window(), window);
    EXPECT_EQ(a->view()->window(), nullptr);

    log.clear();
    // The test drops its own reference to B, so the navigation stack holds it alone and popped
    // becomes its last owner.
    std::weak_ptr<LoggingScreen> weakB = b;
    b.reset();
    // An unanimated pop runs all four hooks at once, with both will-hooks before both did-hooks.
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(log, std::vector<std::string>({ "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear" }));
    EXPECT_EQ(popped->navigationController(), nullptr);
    popped.reset();
    EXPECT_TRUE(weakB.expired()) << "the navigation controller owned the popped screen alone";
    // Popping a stack of one returns null and leaves the root in place.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root stays";
}

// B, C and D are pushed without animation. Only D was ever shown, so popping to B logs hooks for D
// and B and nothing for C.
TEST_F(ControllerLifecycleTest, PopToRootAndToAScreenTellOnlyTheShownScreens)
{
    auto a = LoggingScreen::create("A", &log);
    auto b = LoggingScreen::create("B", &log);
    auto c = LoggingScreen::create("C", &log);
    auto d = LoggingScreen::create("D", &log);
    auto nav = NavigationController::create(a);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    nav->pushViewController(d, false);
    log.clear();

    // The removed screens come back bottom first: C, then D.
    auto removed = nav->popToViewController(b, false);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], c);
    EXPECT_EQ(removed[1], d);
    EXPECT_EQ(log, std::vector<std::string>({ "D.willDisappear", "B.willAppear", "D.didDisappear", "B.didAppear" }));
    // D was just removed, so it is no longer on the stack and the call removes nothing.
    EXPECT_TRUE(nav->popToViewController(d, false).empty()) << "not on the stack";

    log.clear();
    // Only B remains above A, so exactly one screen is returned and the stack holds only the root.
    removed = nav->popToRootViewControllerAnimated(false);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(log, std::vector<std::string>({ "B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear" }));
}

TEST_F(ControllerLifecycleTest, PresentAndDismissCallHooksAndCompletionsInOrder)
{
    auto a = LoggingScreen::create("A", &log);
    auto nav = NavigationController::create(a);
    // The tab controller wraps the navigation controller, so the presentation below is made from
    // that outermost container.
    auto tab = TabBarController::create();
    tab->setViewControllers({ nav });
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    log.clear();

    auto m = LoggingScreen::create("M", &log);
    auto modalNav = NavigationController::create(m);
    // An animated presentation loads M and starts the will-hooks at once. The completion runs only
    // after kPresentDuration, following both did-hooks.
    a->presentViewController(modalNav, true, [&] { log.push_back("presented"); });
    EXPECT_EQ(log, std::vector<std::string>({ "M.load", "A.willDisappear(a)", "M.willAppear(a)" }));
    // A screen inside containers presents from the outermost one.
    EXPECT_EQ(modalNav->presentingViewController(), tab);
    // The screen that asked still reports the presented controller, even though the tab controller
    // is the presenter.
    EXPECT_EQ(a->presentedViewController(), modalNav);
    EXPECT_EQ(m->presentingViewController(), tab);
    advance(ViewController::kPresentDuration);
    EXPECT_EQ(log,
        std::vector<std::string>(
            { "M.load", "A.willDisappear(a)", "M.willAppear(a)", "A.didDisappear(a)", "M.didAppear(a)", "presented" }));
    EXPECT_EQ(m->view()->window(), window);

    // A second presentation over the same screen is refused.
    auto other = LoggingScreen::create("X", &log);
    // Refused because modalNav is already presented over A, so modalNav stays the presented
    // controller.
    a->presentViewController(other, false);
    EXPECT_EQ(a->presentedViewController(), modalNav);

    // The screen inside the presented container dismisses the whole presentation.
    log.clear();
    std::weak_ptr<NavigationController> weakModal = modalNav;
    // Dropping the test's reference leaves the presenter as the only owner, which weakModal checks
    // at the end.
    modalNav.reset();
    // M is the content of the presented navigation controller, yet dismissing from it takes down
    // the whole presentation.
    m->dismissViewControllerAnimated(true, [&] { log.push_back("dismissed"); });
    EXPECT_EQ(log, std::vector<std::string>({ "M.willDisappear(a)", "A.willAppear(a)" }));
    EXPECT_NE(a->presentedViewController(), nullptr) << "still presented during the animation";
    advance(ViewController::kPresentDuration);
    EXPECT_EQ(log,
        std::vector<std::string>(
            { "M.willDisappear(a)", "A.willAppear(a)", "M.didDisappear(a)", "A.didAppear(a)", "dismissed" }));
    // Only once the animation has ended does the presenter drop the presented controller, which
    // releases it.
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(m->view()->window(), nullptr);
    EXPECT_TRUE(weakModal.expired()) << "the presenter owned the presented controller";
}

TEST_F(ControllerLifecycleTest, PresentedChainLeadsToTheVisibleScreen)
{
    auto games = LoggingScreen::create("G", &log);
    auto discover = LoggingScreen::create("D", &log);
    auto tab = TabBarController::create();
    tab->setViewControllers({ NavigationController::create(games), NavigationController::create(discover) });
    window->setRootViewController(tab);
    window->makeKeyAndVisible();

    // Finds the shown screen: first the selected tab's top screen, then for each presented
    // controller its top screen if it is a navigation controller, and otherwise the controller
    // itself.
    auto visible = [&]() -> std::shared_ptr<ViewController> {
        auto root = std::dynamic_pointer_cast<TabBarController>(window->rootViewController());
        auto nav = std::dynamic_pointer_cast<NavigationController>(root->selectedViewController());
        auto shown = nav->topViewController();
        for (auto p = nav->presentedViewController(); p; p = p->presentedViewController()) {
            auto presentedNav = std::dynamic_pointer_cast<NavigationController>(p);
            shown = presentedNav ? presentedNav->topViewController() : p;
            if (p->presentedViewController() == p)
                break;
        }
        return shown;
    };
    EXPECT_EQ(visible(), games);

    auto record = LoggingScreen::create("R", &log);
    // Unanimated, so the presentation is complete before visible() is asked.
    games->presentViewController(NavigationController::create(record), false);
    EXPECT_EQ(visible(), record);
    // The application resolves its status bar decision to R, the shown screen, and not to R's
    // navigation controller.
    EXPECT_EQ(Application::sharedApplication().statusBarViewController(), record);

    // The presented screen presents another over itself.
    auto login = LoggingScreen::create("L", &log);
    record->presentViewController(NavigationController::create(login), false);
    EXPECT_EQ(visible(), login);
    log.clear();

    // Dismissing from the bottom of the chain takes the whole chain away; only the top
    // screen was shown, so only it disappears.
    games->dismissViewControllerAnimated(false);
    EXPECT_EQ(log, std::vector<std::string>({ "L.willDisappear", "G.willAppear", "L.didDisappear", "G.didAppear" }));
    EXPECT_EQ(visible(), games);
    // R's link to its presenter is cleared, even though the dismissal was started from G and not
    // from R.
    EXPECT_EQ(record->presentingViewController(), nullptr);
}

TEST_F(ControllerLifecycleTest, TabSelectionAndBottomBar)
{
    auto a = LoggingScreen::create("A", &log);
    auto b = LoggingScreen::create("B", &log);
    auto navA = NavigationController::create(a);
    auto tab = TabBarController::create();
    tab->setViewControllers({ navA, NavigationController::create(b) });
    window->setRootViewController(tab);
    window->makeKeyAndVisible();
    // The first tab is selected as soon as the view controllers are set.
    EXPECT_EQ(tab->selectedIndex(), 0u);
    log.clear();

    // Selecting tab 1 loads B on its first showing. The switch is unanimated, so every hook
    // arrives at once.
    tab->setSelectedIndex(1);
    EXPECT_EQ(log,
        std::vector<std::string>({ "B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear" }));
    EXPECT_EQ(tab->selectedViewController(), tab->viewControllers()[1]);
    log.clear();
    // Index 7 is out of range for two tabs and index 1 is already selected, so neither call
    // reaches any hook.
    tab->setSelectedIndex(7);
    tab->setSelectedIndex(1);
    EXPECT_TRUE(log.empty()) << "out of range or unchanged selects nothing";

    tab->setSelectedIndex(0);
    auto bar = tab->tabBar();
    // The bar is 49 points tall and sits at the bottom of the 568-point window: y = 568 - 49 =
    // 519.
    EXPECT_EQ(bar->frame(), Rect(0, 568 - 49, 320, 49));
    EXPECT_FALSE(bar->isHidden());
    auto pushed = LoggingScreen::create("P", &log);
    pushed->setHidesBottomBarWhenPushed(true);
    // Pushing a screen that asks to hide the bottom bar hides the tab bar, and popping it shows
    // the bar again.
    navA->pushViewController(pushed, false);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(pushed->tabBarController(), tab);
    navA->popViewControllerAnimated(false);
    EXPECT_FALSE(bar->isHidden());
}

TEST_F(ControllerLifecycleTest, AScreenPushedWhileTheRootViewLoadsIsTheOneShown)
{
    // The root pushes a screen from its viewDidLoad, which runs while the tab controller
    // installs the navigation controller's top view.
    struct PushingRoot : LoggingScreen {
        std::shared_ptr<ViewController> next;
        void viewDidLoad() override
        {
            LoggingScreen::viewDidLoad();
            // This runs while the tab controller installs the navigation controller's view, before
            // that install has finished.
            navigationController()->pushViewController(next, true);
        }
    };
    // Built with new and logAs because create() returns a plain LoggingScreen and not a
    // PushingRoot.
    auto root = std::shared_ptr<PushingRoot>(new PushingRoot());
    root->logAs("R", &log);
    auto next = LoggingScreen::create("N", &log);
    next->setHidesBottomBarWhenPushed(true);
    root->next = next;
    auto nav = NavigationController::create(root);
    auto tab = TabBarController::create();
    tab->setViewControllers({ nav });
    window->setRootViewController(tab);
    window->makeKeyAndVisible();

    EXPECT_EQ(nav->topViewController(), next);
    auto const& shown = nav->view()->subviews();
    // R's view was loaded, as R.load shows, but is never added to the view tree, so R logs no
    // appearance hooks.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), root->view()), 0) << "the root's view stays out";
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], next->view()) << "the pushed view sits right under the bar";
    // The bar is hidden because N asked for it, even though N was pushed before the tab bar was
    // installed.
    EXPECT_TRUE(tab->tabBar()->isHidden());
    EXPECT_EQ(log, std::vector<std::string>({ "R.load", "N.load", "N.willAppear", "N.didAppear" }));
}

TEST_F(ControllerLifecycleTest, NavigationDelegateSeesEveryShownScreen)
{
    struct Recorder : NavigationControllerDelegate {
        std::vector<std::string> calls;
        void willShowViewController(NavigationController&, ViewController& vc, bool) override
        {
            calls.push_back("will:" + vc.title());
        }
        void didShowViewController(NavigationController&, ViewController& vc, bool) override
        {
            calls.push_back("did:" + vc.title());
        }
    };
    auto recorder = std::make_shared<Recorder>();
    // Created with no root screen. The delegate sees a with both will and did before b's push
    // begins.
    auto nav = NavigationController::create();
    nav->setDelegate(recorder);
    auto a = ViewController::create();
    a->setTitle("a");
    auto b = ViewController::create();
    b->setTitle("b");
    nav->pushViewController(a, false);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // An animated push, so only will:b has arrived so far. did:b waits for the animation.
    nav->pushViewController(b, true);
    EXPECT_EQ(recorder->calls, std::vector<std::string>({ "will:a", "did:a", "will:b" }));
    // A new transition first finishes the one under way.
    nav->popViewControllerAnimated(true);
    EXPECT_EQ(recorder->calls, std::vector<std::string>({ "will:a", "did:a", "will:b", "did:b", "will:a" }));
    // One second ends the pop animation. did:a then arrives, b is fully gone and a is shown.
    advance(1);
    EXPECT_EQ(recorder->calls.back(), "did:a");
    EXPECT_TRUE(b->appearanceState() == AppearanceState::Disappeared);
    EXPECT_TRUE(a->appearanceState() == AppearanceState::Appeared);
}

TEST_F(ControllerLifecycleTest, RotationFollowsTheShownScreensAnswers)
{
    auto a = LoggingScreen::create("A", &log);
    // Portrait only, so a landscape device rotation leaves the status bar in portrait.
    a->m_orientations = InterfaceOrientationMask::Portrait;
    window->setRootViewController(a);
    window->makeKeyAndVisible();
    auto& app = Application::sharedApplication();
    app.rotateDevice(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::Portrait);
    // Changed between two rotations, and the next rotation asks the screen again.
    a->m_orientations = InterfaceOrientationMask::AllButUpsideDown;
    app.rotateDevice(DeviceOrientation::LandscapeRight);
    // A device turned to LandscapeRight gives the interface orientation LandscapeLeft.
    EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(Device::currentDevice().orientation(), DeviceOrientation::LandscapeRight);
    // The device is shared and the fixture does not reset it, so its orientation is reset here.
    Device::currentDevice().reset();
}

}
