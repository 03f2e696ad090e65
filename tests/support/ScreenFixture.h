#pragma once
// The base of screen tests: everything of ServerFixture (the stand-in behind apiBaseURL,
// a fresh home, the manual clock, the watchdog), plus a window of the device's size that
// shows the screen under test, and what a person does with it: tap where a finger would,
// read the texts and views that are shown, let time pass, and look at a picture of it.
//
// A screen test reads like this (the screen, its action and its texts are made up):
//
//     class VideoScreenTest : public zun::test::ScreenFixture { };
//     TEST_F(VideoScreenTest, ...) {
//         answer("/Video/getVideoDetailAPI", R"({"code":1,"data":{"title":"第一关"}})");
//         signIn("7");
//         auto screen = show(VideoScreen::create("3"));
//         auto sent = waitForRequest("/Video/getVideoDetailAPI");
//         EXPECT_EQ(sent.queryValue("vid"), "3");
//         ASSERT_TRUE(waitForText("第一关"));      // the answer was delivered and shown
//         tap("评论");
//         settle();                               // the push's animation ends
//         EXPECT_TRUE(visible<CommentScreen>());
//         renderPNG();
//     }
//
// Taps go through the window's hit-testing, so a view that is hidden, covered or outside
// the screen is not reached, just as a finger would miss it; tapping a view that the
// finger would miss fails the test and names what the finger hit instead.
//
// Tests of the shell, which builds its own window, use the same readers and taps: they
// act on the key window when the test showed no screen itself.

#include "Controller/CustomNavigationController.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "support/ServerFixture.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zun::test {

class ScreenFixture : public ServerFixture {
protected:
    ScreenFixture();
    ~ScreenFixture() override;
    // Starts from a fresh application, state object, device profile, analytics and sound
    // record, so that nothing of an earlier test shows.
    void SetUp() override;
    void TearDown() override;

    // Shows the screen as the root of a navigation controller in a new key window of the
    // device's size, and returns it once it has loaded and appeared (viewDidLoad,
    // viewWillAppear and viewDidAppear have run).
    template<typename Screen> std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen)
    {
        showRoot(CustomNavigationController::create(screen));
        return screen;
    }
    // Shows any root (a tab controller, a bare screen) in a new key window of the
    // device's size and lets it appear.
    void showRoot(const std::shared_ptr<kit::ViewController>& root);
    // The window the test showed, else the key window (the one the shell made).
    [[nodiscard]] std::shared_ptr<kit::ApplicationWindow> window() const;

    // Signs a user in as the login does: user id, nickname "user <id>", signed in.
    void signIn(const std::string& userid);

    // The lasting answer of an API action: answer("/Video/getVideoDetailAPI", "{...}").
    void answer(std::string_view moduleAndAction, std::string json);
    // Runs the main loop until `count` requests to the API action have arrived and
    // returns the last of them; fails the test when they do not come in time.
    StandInRequest waitForRequest(std::string_view moduleAndAction, std::size_t count = 1, double timeoutSeconds = 10);
    // Runs the main loop (which delivers the answers) until a view shows the text.
    bool waitForText(std::string_view text, double timeoutSeconds = 10);

    // One finger, in window coordinates.
    void tap(kit::Point point);
    // A finger on the middle of the view; fails the test when the view is not shown or
    // the finger would touch something else there.
    void tap(const kit::View& view);
    // A finger on the middle of the view that shows the text.
    void tap(std::string_view text);

    // The texts a person sees, in drawing order: labels (button titles and cell texts
    // are labels) and text fields, of every window.
    [[nodiscard]] std::vector<std::string> texts() const;
    // The first shown view whose text is exactly the text; none when nothing shows it.
    [[nodiscard]] std::shared_ptr<kit::View> findText(std::string_view text) const;
    // The shown views of the class, in drawing order (those of hidden parents excluded).
    template<typename T> [[nodiscard]] std::vector<std::shared_ptr<T>> findAll() const
    {
        std::vector<std::shared_ptr<T>> found;
        forEachShownView([&](const std::shared_ptr<kit::View>& view) {
            if (auto match = std::dynamic_pointer_cast<T>(view))
                found.push_back(std::move(match));
        });
        return found;
    }
    template<typename T> [[nodiscard]] std::shared_ptr<T> find() const
    {
        auto all = findAll<T>();
        return all.empty() ? nullptr : all.front();
    }
    // The screen a person sees (the top of the selected tab's or the navigation stack,
    // or what is presented over it) when it is of the class; none otherwise.
    template<typename T> [[nodiscard]] std::shared_ptr<T> visible() const
    {
        return std::dynamic_pointer_cast<T>(visibleScreen());
    }
    [[nodiscard]] std::shared_ptr<kit::ViewController> visibleScreen() const;

    // Lets animated transitions, toasts and timers of that many seconds finish.
    void settle(double seconds = 2);

    // Renders the window into build/test/screens/<Suite>.<Test><suffix>.png for a person
    // to look at, and returns the file's path.
    std::filesystem::path renderPNG(std::string_view suffix = {});

private:
    void forEachShownView(const std::function<void(const std::shared_ptr<kit::View>&)>& visit) const;

    std::shared_ptr<kit::ApplicationWindow> m_window;
};

}
