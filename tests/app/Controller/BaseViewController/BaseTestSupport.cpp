/*
 * Sets up and tears down a screen world for each test, and builds the tab shell that screens are
 * shown in. SetUp resets the shared application, analytics and sound records, installs the message
 * inbox and makes a window the size of the main screen. showTabs wraps each root in its own
 * navigation controller under a fresh tab controller and makes it the window's root. TearDown runs
 * in the reverse order: it finishes pending transitions, clears the channel delegate and releases
 * the tabs before the window.
 */
#include "BaseTestSupport.h"

#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "kit/media/SystemSound.h"
#include "kit/services/Analytics.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"

namespace zun::test {

void BaseScreenFixture::SetUp()
{
    // The server fixture is set up first, before any app state is built on it.
    ServerFixture::SetUp();
    // Clears shared state left by the previous test; frames and flags start fresh.
    kit::Application::sharedApplication().reset();
    kit::Analytics::reset();
    kit::SystemSound::reset();
    // The shell installs the inbox at launch; these tests build screens without the shell.
    MessageInbox::sharedInbox().install();
    // The window spans the main screen, which gives the 320 width the frame checks use.
    window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
}

void BaseScreenFixture::TearDown()
{
    // Finishes transitions still in flight while their controllers are alive.
    kit::ViewController::finishPendingTransitions();
    // Drops the delegate that install set, so no delegate outlives this test.
    SocketIOManager::sharedManager().setDelegate(nullptr);
    // The tabs are released before the window that shows them.
    tabs.reset();
    window.reset();
    kit::Application::sharedApplication().reset();
    // The server fixture is torn down last, the reverse of SetUp.
    ServerFixture::TearDown();
}

// Each call makes a new tab controller that replaces the window's root, with tabs in the order of
// roots; makeKeyAndVisible makes the first tab's root appear.
void BaseScreenFixture::showTabs(const std::vector<std::shared_ptr<kit::ViewController>>& roots)
{
    tabs = CustomTabBarController::create();
    std::vector<std::shared_ptr<kit::ViewController>> controllers;
    for (const auto& root : roots)
        controllers.push_back(CustomNavigationController::create(root));
    tabs->setViewControllers(controllers);
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
}

std::shared_ptr<CustomNavigationController> BaseScreenFixture::tab(std::size_t index) const
{
    // at() throws for a bad index; the cast gives null if the tab is not a
    // CustomNavigationController.
    return std::dynamic_pointer_cast<CustomNavigationController>(tabs->viewControllers().at(index));
}

void BaseScreenFixture::signIn(const std::string& userid)
{
    // The id and nickname are set before the login flag, so the user is complete once signed in;
    // "7" gives the nickname "user 7".
    app().setUserid(userid);
    app().setNickname("user " + userid);
    app().setIsLogin(true);
}

std::vector<std::string> BaseScreenFixture::toastTexts() const
{
    std::vector<std::string> texts;
    // Only Label views placed directly on a window count as toasts.
    for (const auto& w : kit::Application::sharedApplication().windows())
        for (const auto& view : w->subviews())
            if (auto label = std::dynamic_pointer_cast<kit::Label>(view))
                texts.push_back(label->text());
    return texts;
}

std::string BaseScreenFixture::hudStatus()
{
    // Gives an empty string while the progress indicator is hidden.
    return kit::ProgressHUD::isVisible() ? kit::ProgressHUD::status() : std::string();
}

}
