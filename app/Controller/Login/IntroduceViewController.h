#pragma once
// The login screen, presented by the login gate inside a navigation controller of its
// own. It closes that presentation itself once the state object reports a sign-in, so
// the login manager needs to know no screen. The login feature fills it; for now it is a
// bare base screen.

#include "Controller/BaseViewController/BaseViewController.h"

namespace zun {

class IntroduceViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<IntroduceViewController> create();

    void viewDidLoad() override;

protected:
    friend class kit::ViewController;
    IntroduceViewController() = default;

private:
    // Dismisses the navigation controller this screen tops while it is presented; a login
    // screen that is not shown, or one with another screen pushed over it, stays.
    void closeAfterSignIn();
};

}
