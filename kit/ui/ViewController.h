#pragma once
// A screen, in place of the phone's view controller: a lazily loaded view, the
// appearance callbacks with their animated flag in the phone's order, modal presentation
// with the presented and presenting chain, the containers' child relation, the bottom-bar
// flag for pushes, and the status-bar and rotation questions. Screens live in shared
// pointers made by create(); a presenter owns what it presented, a container owns its
// children, and every back-pointer is weak.

#include "kit/graphics/Geometry.h"
#include "kit/ui/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kit {

class NavigationController;
class TabBarController;
class View;

namespace InterfaceOrientationMask {
constexpr unsigned Portrait = 1u << 1;
constexpr unsigned PortraitUpsideDown = 1u << 2;
constexpr unsigned LandscapeRight = 1u << 3;
constexpr unsigned LandscapeLeft = 1u << 4;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned All = Portrait | PortraitUpsideDown | Landscape;
constexpr unsigned AllButUpsideDown = Portrait | Landscape;
}

// The phone's interface-orientation numbers.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

enum class StatusBarStyle { Default = 0, LightContent = 1 };

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder {
public:
    [[nodiscard]] static std::shared_ptr<ViewController> create();
    ~ViewController() override;

    // Makes a screen of a subclass and runs its didCreate(), where it can do what needs the
    // screen in its shared pointer (a constructor cannot: self() does not work there yet). A
    // subclass with a protected constructor names ViewController as a friend.
    template<typename T, typename... Args> [[nodiscard]] static std::shared_ptr<T> make(Args&&... args)
    {
        static_assert(std::is_base_of_v<ViewController, T>, "ViewController::make makes screens only");
        std::shared_ptr<T> controller(new T(std::forward<Args>(args)...));
        static_cast<ViewController*>(controller.get())->didCreate();
        return controller;
    }

    template<typename T = ViewController> [[nodiscard]] std::shared_ptr<T> self()
    {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    // The view, loaded on first use: loadView, then viewDidLoad.
    [[nodiscard]] std::shared_ptr<View> view();
    [[nodiscard]] bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Hooks for screens to override.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void didReceiveMemoryWarning() { }

    [[nodiscard]] const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    // Containment.
    [[nodiscard]] std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const
    {
        return m_children;
    }
    // The nearest navigation or tab controller above this screen, none when there is none.
    [[nodiscard]] std::shared_ptr<NavigationController> navigationController() const;
    [[nodiscard]] std::shared_ptr<TabBarController> tabBarController() const;

    // Modal presentation. A screen inside a container presents from the outermost
    // container, as on the phone; presenting while something is already presented there
    // does nothing. The completion runs after the presented screen has appeared.
    void presentViewController(
        const std::shared_ptr<ViewController>& controller, bool animated, std::function<void()> completion = {});
    // On a screen that presented another (or inside one that did): dismisses what it
    // presented and everything presented above that. Otherwise: dismisses the
    // presentation this screen belongs to. The completion runs once the presenter has
    // appeared again.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // What this screen or the outermost container around it presented.
    [[nodiscard]] std::shared_ptr<ViewController> presentedViewController() const;
    // Who presented this screen or the outermost container around it.
    [[nodiscard]] std::shared_ptr<ViewController> presentingViewController() const;
    [[nodiscard]] bool isBeingPresented() const { return m_beingPresented; }
    [[nodiscard]] bool isBeingDismissed() const { return m_beingDismissed; }

    [[nodiscard]] bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    // Status bar and rotation questions; the application asks the screen that is shown.
    [[nodiscard]] virtual bool prefersStatusBarHidden() const { return false; }
    [[nodiscard]] virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    void setNeedsStatusBarAppearanceUpdate();
    [[nodiscard]] unsigned statusBarAppearanceUpdates() const { return m_statusBarUpdates; }
    [[nodiscard]] virtual bool shouldAutorotate() const { return true; }
    [[nodiscard]] virtual unsigned supportedInterfaceOrientations() const
    {
        return InterfaceOrientationMask::AllButUpsideDown;
    }
    // The child whose status-bar answers count for a container (its shown child).
    [[nodiscard]] virtual std::shared_ptr<ViewController> childViewControllerForStatusBar() const { return nullptr; }

    // Appearance. Containers and the window call these; each screen passes them on to the
    // children it shows. A screen already appearing or shown is not told twice.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    [[nodiscard]] AppearanceState appearanceState() const { return m_appearance; }
    [[nodiscard]] bool isVisible() const
    {
        return m_appearance == AppearanceState::Appearing || m_appearance == AppearanceState::Appeared;
    }

    // The next responder of a screen is its view's superview.
    [[nodiscard]] std::shared_ptr<Responder> nextResponder() const override;

    // Transitions that are animated finish after these times on the run loop.
    static constexpr double kPushDuration = 0.35;
    static constexpr double kPresentDuration = 0.4;

    // Runs at once the end of every animated transition still under way, so that a new
    // transition starts from a settled state.
    static void finishPendingTransitions();
    // Whether an animated push, pop, present or dismiss is under way. The window takes no
    // new touch meanwhile, as the phone does, so that the second tap of a quick double tap
    // cannot press what the first one brought in.
    [[nodiscard]] static bool isTransitionUnderway();

protected:
    ViewController() = default;

    // Runs once right after make() created the screen, before anyone else holds it;
    // overrides call the base first.
    virtual void didCreate() { }

    // The children this screen shows, which follow its appearance.
    [[nodiscard]] virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const { return {}; }

    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeChildViewController(const ViewController* child);
    void setChildViewControllers(std::vector<std::shared_ptr<ViewController>> children);
    void clearParent() { m_parent.reset(); }

    // Runs `finish` after `delay` on the run loop when animated, else at once.
    static void runTransition(bool animated, double delay, std::function<void()> finish);

private:
    [[nodiscard]] std::shared_ptr<ViewController> outermost() const;

    std::shared_ptr<View> m_view;
    std::string m_title;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    AppearanceState m_appearance = AppearanceState::Disappeared;
    bool m_appearanceAnimated = false;
    bool m_hidesBottomBarWhenPushed = false;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;
    bool m_loadingView = false;
    unsigned m_statusBarUpdates = 0;
};

}
