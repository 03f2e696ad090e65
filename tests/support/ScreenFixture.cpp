#include "support/ScreenFixture.h"

#include "Common/Zun_Application.h"
#include "kit/graphics/Image.h"
#include "kit/media/SystemSound.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <typeinfo>

namespace zun::test {

namespace {

// What a view shows as text, none for a view that shows none.
std::optional<std::string> textOf(const kit::View& view)
{
    if (auto label = dynamic_cast<const kit::Label*>(&view))
        return label->text();
    if (auto field = dynamic_cast<const kit::TextField*>(&view))
        return field->text();
    return std::nullopt;
}

// A short description of a view for failure messages: its class and, if any, its text.
std::string describe(const kit::View* view)
{
    if (!view)
        return "nothing";
    std::ostringstream out;
    // typeid on the dereferenced pointer names the view's dynamic class. __cxa_demangle returns
    // status 0 with a malloc'd name on success, and the mangled name is used otherwise.
    const char* mangled = typeid(*view).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    out << (status == 0 && readable ? readable : mangled);
    std::free(readable);
    if (auto text = textOf(*view))
        out << " \"" << *text << '"';
    // The frame is given in window coordinates, the same ones that taps use.
    auto frame = view->convertRectTo(view->bounds(), nullptr);
    out << " at (" << frame.x() << ", " << frame.y() << ", " << frame.width() << " x " << frame.height() << ')';
    return out.str();
}

void visitShown(
    const std::shared_ptr<kit::View>& view, const std::function<void(const std::shared_ptr<kit::View>&)>& visit)
{
    // A hidden or nearly transparent view hides its whole subtree, so none of its descendants are
    // visited; parents come before their children, which is drawing order.
    if (view->isHidden() || view->alpha() < 0.01)
        return;
    visit(view);
    // A copy, so that a visitor may change the tree.
    auto subviews = view->subviews();
    for (const auto& subview : subviews)
        visitShown(subview, visit);
}

// The screen shown inside a container: the selected tab's, the top of a stack.
std::shared_ptr<kit::ViewController> shownIn(std::shared_ptr<kit::ViewController> controller)
{
    // Unwraps nested containers: a tab controller whose selected tab is a navigation controller
    // yields that stack's top, and a null selection ends the loop with none.
    while (controller) {
        if (auto tabs = std::dynamic_pointer_cast<kit::TabBarController>(controller))
            controller = tabs->selectedViewController();
        else if (auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(controller))
            controller = navigation->topViewController();
        else
            break;
    }
    return controller;
}

}

ScreenFixture::ScreenFixture() = default;
ScreenFixture::~ScreenFixture() = default;

void ScreenFixture::SetUp()
{
    ServerFixture::SetUp();
    kit::Application::sharedApplication().reset();
    kit::Device::currentDevice().reset();
    kit::Analytics::reset();
    kit::SystemSound::reset();
    Zun_Application::resetSharedApplicationForTesting();
}

void ScreenFixture::TearDown()
{
    // Pending transitions finish while the window still exists. The window then goes before the
    // shared application and device are reset, and the server fixture's teardown runs last, the
    // reverse of SetUp.
    kit::ViewController::finishPendingTransitions();
    m_window.reset();
    kit::Application::sharedApplication().reset();
    kit::Device::currentDevice().reset();
    ServerFixture::TearDown();
}

void ScreenFixture::showRoot(const std::shared_ptr<kit::ViewController>& root)
{
    // A screen shown before goes with its window, so that its texts cannot answer for the
    // new one.
    kit::ViewController::finishPendingTransitions();
    m_window.reset();
    m_window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    m_window->setRootViewController(root);
    m_window->makeKeyAndVisible();
    // A second round lets the appearance that makeKeyAndVisible started complete, so the state
    // checked below can reach Appeared.
    kit::ViewController::finishPendingTransitions();
    m_window->layoutIfNeeded();
    auto shown = visibleScreen();
    ASSERT_TRUE(shown && shown->isViewLoaded()) << "the screen did not load";
    EXPECT_EQ(shown->appearanceState(), kit::AppearanceState::Appeared) << "the screen did not appear";
}

std::shared_ptr<kit::ApplicationWindow> ScreenFixture::window() const
{
    if (m_window)
        return m_window;
    // Gives none when the key window is not an ApplicationWindow.
    return std::dynamic_pointer_cast<kit::ApplicationWindow>(kit::Window::keyWindow());
}

void ScreenFixture::signIn(const std::string& userid)
{
    auto& app = Zun_Application::sharedApplication();
    app.setUserid(userid);
    app.setNickname("user " + userid);
    app.setIsLogin(true);
}

void ScreenFixture::answer(std::string_view moduleAndAction, std::string json)
{
    server().answerJSON(apiRoute(moduleAndAction), std::move(json));
}

StandInRequest ScreenFixture::waitForRequest(std::string_view moduleAndAction, std::size_t count, double timeoutSeconds)
{
    auto route = apiRoute(moduleAndAction);
    std::vector<StandInRequest> arrived;
    bool came = runUntil(
        [&] {
            // The list is read again on every turn of the loop, so requests that arrive while the
            // loop runs are counted.
            arrived = server().requestsTo(route);
            return arrived.size() >= count;
        },
        timeoutSeconds);
    if (!came || arrived.empty()) {
        ADD_FAILURE() << "expected " << count << " request(s) to " << route << ", got " << arrived.size();
        return {};
    }
    // Returns the last of all the requests that arrived, which can be beyond count: with count 2
    // and three requests in, the third is returned. A timeout records a failure and returns a
    // default request.
    return arrived.back();
}

bool ScreenFixture::waitForText(std::string_view text, double timeoutSeconds)
{
    return runUntil([&] { return findText(text) != nullptr; }, timeoutSeconds);
}

void ScreenFixture::tap(kit::Point point)
{
    auto shownWindow = window();
    ASSERT_TRUE(shownWindow) << "no window to tap on";
    shownWindow->tap(point);
}

void ScreenFixture::tap(const kit::View& view)
{
    // A view that a person cannot see cannot be tapped; the test goes on so that it can
    // also check that nothing happened.
    auto viewWindow = view.window();
    if (!viewWindow) {
        ADD_FAILURE() << describe(&view) << " is in no window";
        return;
    }
    // Every ancestor is checked, since a hidden or transparent parent hides the view as surely as
    // its own flag does.
    for (auto v = view.superview(); v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) {
            ADD_FAILURE() << describe(&view) << " is not shown: " << describe(v.get()) << " is hidden";
            return;
        }
    if (view.isHidden() || view.alpha() < 0.01) {
        ADD_FAILURE() << describe(&view) << " is not shown";
        return;
    }
    viewWindow->layoutIfNeeded();
    auto frame = view.convertRectTo(view.bounds(), nullptr);
    kit::Point centre { frame.x() + frame.width() / 2, frame.y() + frame.height() / 2 };
    // A finger lands on whatever the window's hit-testing finds there: the view or a view
    // inside it, or, for a view that takes no touches (a button's title), the container
    // that takes them for it. Anything else covers the view or is all the finger reaches,
    // and the person could not have tapped it.
    auto hit = viewWindow->hitTest(centre, nullptr);
    bool reached = hit
        && (hit->isDescendantOfView(&view) || (!view.isUserInteractionEnabled() && view.isDescendantOfView(hit.get())));
    EXPECT_TRUE(reached) << "a finger on " << describe(&view) << " touches " << describe(hit.get());
    viewWindow->tap(centre);
}

void ScreenFixture::tap(std::string_view text)
{
    auto view = findText(text);
    ASSERT_TRUE(view) << "nothing shows \"" << text << '"';
    tap(*view);
}

void ScreenFixture::forEachShownView(const std::function<void(const std::shared_ptr<kit::View>&)>& visit) const
{
    auto windows = kit::Application::sharedApplication().windows();
    // The test's own window is visited first when the application does not list it.
    if (m_window && std::ranges::find(windows, m_window) == windows.end())
        windows.insert(windows.begin(), m_window);
    for (const auto& each : windows)
        visitShown(each, visit);
}

std::vector<std::string> ScreenFixture::texts() const
{
    std::vector<std::string> found;
    forEachShownView([&](const std::shared_ptr<kit::View>& view) {
        if (auto text = textOf(*view); text && !text->empty())
            found.push_back(*text);
    });
    return found;
}

std::shared_ptr<kit::View> ScreenFixture::findText(std::string_view text) const
{
    std::shared_ptr<kit::View> found;
    forEachShownView([&](const std::shared_ptr<kit::View>& view) {
        // Only the first match in drawing order is kept; later views with the same text are passed
        // over.
        if (!found && textOf(*view) == text)
            found = view;
    });
    return found;
}

std::shared_ptr<kit::ViewController> ScreenFixture::visibleScreen() const
{
    auto shownWindow = window();
    auto root = shownWindow ? shownWindow->rootViewController() : nullptr;
    if (!root)
        return nullptr;
    // What the root presented covers it, and what that presented covers it in turn.
    auto shown = shownIn(root);
    std::shared_ptr<kit::ViewController> presenter = root;
    // Follows the chain of presented controllers, each covering the one before, and keeps the
    // innermost shown screen; the loop stops if a controller presents itself.
    for (auto presented = root->presentedViewController(); presented && presented != presenter;
         presented = presented->presentedViewController()) {
        if (auto top = shownIn(presented))
            shown = top;
        presenter = presented;
    }
    return shown;
}

void ScreenFixture::settle(double seconds)
{
    advance(seconds);
    // Time moves first so that timers and animations run out, then any transition still pending is
    // finished.
    kit::ViewController::finishPendingTransitions();
}

std::filesystem::path ScreenFixture::renderPNG(std::string_view suffix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + std::string(suffix);
    // Parameterised tests have slashes in their names.
    std::ranges::replace(name, '/', '_');
    std::filesystem::path folder = ZUN_SCREENS_DIR;
    std::error_code error;
    // The error_code overload keeps a failure to create the folder from throwing; such a failure
    // shows up when the file is written.
    std::filesystem::create_directories(folder, error);
    auto path = folder / (name + ".png");
    auto shownWindow = window();
    if (!shownWindow) {
        ADD_FAILURE() << "no window to render";
        return path;
    }
    auto image = shownWindow->render();
    if (!image) {
        ADD_FAILURE() << "the window did not render";
        return path;
    }
    // The path is returned even when rendering or writing failed, after the failure has been
    // recorded.
    auto written = image->writePng(path);
    EXPECT_TRUE(written) << (written ? std::string() : written.error().message);
    return path;
}

}
