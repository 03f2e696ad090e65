#pragma once
// The games home, the root screen of the first tab. Its own feature fills it; for now it
// opens the page of the user named by a new-fan push the app was launched with, and
// follows the sign-in state and the played-games count that its game strips depend on.
// It is also the example of a screen on BaseViewController: build the view in viewDidLoad
// after the base's, follow state with observe(observable, &Screen::method), and keep
// each reaction in a member of its own.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <string_view>

namespace zun {

class GameViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<GameViewController> create();

    void viewDidLoad() override;

    // Runs on every set of the state object's "isLogin" (the values are not compared)
    // and on every change of its "myGamesCount". The games home fetches its strips here:
    // after a sign-in notice the friends' and the user's games, after a new count the
    // user's games at the next appearance. The strips come with the games home itself;
    // until then there is nothing to fetch.
    virtual void refetchGameStrips(std::string_view keyPath);

protected:
    friend class kit::ViewController;
    GameViewController() = default;

private:
    void openLaunchPushUser();
    void isLoginDidChange(bool oldValue, bool newValue);
    void myGamesCountDidChange(std::uint32_t oldValue, std::uint32_t newValue);
};

}
