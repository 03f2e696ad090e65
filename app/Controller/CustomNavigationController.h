#pragma once
// The app's only navigation controller, holding each tab and each modal flow (login,
// record page, export). Its rotation answers are those of the screen it shows, and every
// screen pushed onto a non-empty stack gets the right swipe that takes it back.

#include "kit/ui/NavigationController.h"

namespace zun {

class CustomNavigationController : public kit::NavigationController {
public:
    // The root, when given, is pushed without animation (and gets no swipe).
    [[nodiscard]] static std::shared_ptr<CustomNavigationController> create(
        const std::shared_ptr<kit::ViewController>& rootViewController = nullptr);

    void pushViewController(const std::shared_ptr<kit::ViewController>& controller, bool animated) override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;
    [[nodiscard]] bool shouldAutorotate() const override;

protected:
    friend class kit::ViewController;
    explicit CustomNavigationController(std::shared_ptr<kit::ViewController> rootViewController = nullptr);
};

}
