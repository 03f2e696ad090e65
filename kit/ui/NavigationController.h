#pragma once
// A stack of screens, in place of the phone's navigation controller: push and pop,
// animated or not, to the root or to a given screen, its own bar that the app hides, and
// a delegate told before and after a screen is shown. It owns the screens on its stack;
// each screen points back to it weakly. An animated change tells the screens that they
// appeared or disappeared after kPushDuration on the run loop; meanwhile, in the picture
// alone, a pushed screen slides in from the right over the one it covers, which moves a
// little to the left, and a pop takes the screen away to the right the same way back.

#include "kit/ui/ViewController.h"

namespace kit {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(
        NavigationController& navigationController, ViewController& viewController, bool animated)
    {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
    virtual void didShowViewController(
        NavigationController& navigationController, ViewController& viewController, bool animated)
    {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
};

class NavigationController : public ViewController {
public:
    // The root screen, when given, is pushed without animation through pushViewController.
    [[nodiscard]] static std::shared_ptr<NavigationController> create(
        const std::shared_ptr<ViewController>& rootViewController = nullptr);

    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& viewControllers() const
    {
        return childViewControllers();
    }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    [[nodiscard]] std::shared_ptr<ViewController> topViewController() const;
    // What this controller presented when there is one, else the top of the stack.
    [[nodiscard]] std::shared_ptr<ViewController> visibleViewController() const;

    virtual void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The removed screen; none when only the root is left.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The removed screens, bottom first.
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // Pops the screens above the given one; none when it is not on the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(
        const std::shared_ptr<ViewController>& controller, bool animated);

    [[nodiscard]] bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The bar (44 points under the status bar); the app draws its own and hides this one.
    [[nodiscard]] std::shared_ptr<View> navigationBar();

    [[nodiscard]] std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadView() override;
    [[nodiscard]] std::shared_ptr<ViewController> childViewControllerForStatusBar() const override
    {
        return topViewController();
    }

    // Whether a screen on the stack asks for the bottom bar to be hidden.
    [[nodiscard]] bool hidesBottomBar() const;

    static constexpr double kNavigationBarHeight = 44;
    // How far the covered screen moves aside, as a share of the width.
    static constexpr double kCoveredShift = 0.3;

protected:
    friend class ViewController;
    // The root, when given, is pushed by didCreate.
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController = nullptr);
    void didCreate() override;
    [[nodiscard]] std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    // Shows the new top in place of the old one, telling both and the delegate; `forward`
    // says that the new one comes in as a push does, else as a pop.
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
        std::vector<std::shared_ptr<ViewController>> removed, bool animated, bool forward);
    // Slides the new top's view in and the old one's out in the picture.
    void slideScreens(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, bool forward);
    void installTopView();
    void barVisibilityChanged();

    // Held only between the constructor and didCreate.
    std::shared_ptr<ViewController> m_rootViewController;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<View> m_navigationBar;
    bool m_navigationBarHidden = false;
};

}
