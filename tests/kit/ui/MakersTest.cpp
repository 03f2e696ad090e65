#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ViewController.h"
#include "support/Fixture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace kit;

namespace {

class MakersTest : public zun::test::Fixture { };

// A screen whose constructor is closed to everyone but the maker, which records what its
// didCreate saw.
class CreatedScreen : public ViewController {
public:
    std::string name;
    int createdCount = 0;
    std::weak_ptr<ViewController> selfInDidCreate;

protected:
    friend class kit::ViewController;
    explicit CreatedScreen(std::string screenName)
        : name(std::move(screenName))
    {
    }
    void didCreate() override
    {
        ViewController::didCreate();
        ++createdCount;
        selfInDidCreate = self();
    }
};

// A navigation controller that, like the app's, treats each pushed screen in its own push.
class RecordingNavigation : public NavigationController {
public:
    std::vector<const ViewController*> pushed;
    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) override
    {
        pushed.push_back(controller.get());
        NavigationController::pushViewController(controller, animated);
    }

protected:
    friend class kit::ViewController;
    using NavigationController::NavigationController;
};

// A button subclass with a hook of its own, to show that the chain of didCreate overrides
// runs once from the bottom.
class CountingButton : public Button {
public:
    int createdCount = 0;

protected:
    friend class kit::View;
    CountingButton()
        : Button(ButtonType::Custom, { 0, 0, 80, 30 })
    {
    }
    void didCreate() override
    {
        Button::didCreate();
        ++createdCount;
    }
};

TEST_F(MakersTest, ScreenMakerForwardsArgumentsAndRunsDidCreateOnceInTheSharedPointer)
{
    auto screen = ViewController::make<CreatedScreen>("游戏");
    EXPECT_EQ(screen->name, "游戏");
    EXPECT_EQ(screen->createdCount, 1);
    EXPECT_EQ(screen->selfInDidCreate.lock(), screen) << "self() works inside didCreate";
    EXPECT_FALSE(screen->isViewLoaded()) << "making a screen does not load its view";

    // The screen's own reference is weak: the maker leaves no other owner behind.
    std::weak_ptr<CreatedScreen> weak = screen;
    screen.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(MakersTest, NavigationRootIsPushedOnceThroughTheSubclassPush)
{
    auto root = ViewController::create();
    auto navigation = ViewController::make<RecordingNavigation>(root);
    EXPECT_EQ(navigation->pushed, (std::vector<const ViewController*> { root.get() }));
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(root->navigationController(), navigation);

    // The root is held by the stack alone: taking it off releases it.
    std::weak_ptr<ViewController> weakRoot = root;
    root.reset();
    navigation->setViewControllers({});
    EXPECT_TRUE(weakRoot.expired());

    auto empty = ViewController::make<RecordingNavigation>();
    EXPECT_TRUE(empty->pushed.empty());
    EXPECT_TRUE(empty->viewControllers().empty());

    auto plainRoot = ViewController::create();
    auto plain = NavigationController::create(plainRoot);
    EXPECT_EQ(plain->viewControllers(), (std::vector<std::shared_ptr<ViewController>> { plainRoot }));
}

TEST_F(MakersTest, ButtonPartsAreAddedOnceAlsoForASubclass)
{
    auto button = View::make<CountingButton>();
    EXPECT_EQ(button->createdCount, 1);
    ASSERT_EQ(button->subviews().size(), 2u);
    EXPECT_EQ(button->subviews()[0], button->imageView());
    EXPECT_EQ(button->subviews()[1], button->titleLabel());
    EXPECT_EQ(button->titleLabel()->superview(), button);
}

TEST_F(MakersTest, ApplicationWindowIsKnownToTheApplicationFromItsCreation)
{
    auto window = ApplicationWindow::create({ 0, 0, 320, 568 });
    auto windows = Application::sharedApplication().windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), window), windows.end());
}

}
