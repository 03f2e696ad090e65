// How the desktop window sleeps beside the run loop's sources (the web engine): a source's
// ready descriptor wakes the sleeping window at once, and after a web page was shown the
// window sleeps through the idle engine rather than waking at intervals to ask it.

#include "kit/window/DesktopWindow.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"
#include "support/Fixture.h"
#include "support/HttpStandIn.h"
#include "support/LoopTurns.h"
#include "support/XvfbServer.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kit;

namespace {

class DesktopWindowWaitTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        std::string error;
        m_xvfb = zun::test::XvfbServer::startForWindows(error);
        ASSERT_TRUE(m_xvfb) << error;
        Application::sharedApplication().reset();
        m_root = ViewController::create();
        m_appWindow = ApplicationWindow::create(Screen::mainScreen().bounds());
        m_appWindow->setRootViewController(m_root);
        m_appWindow->makeKeyAndVisible();
        auto window = DesktopWindow::open({ .windowScale = 1, .title = "wait", .hidden = false });
        ASSERT_TRUE(window) << window.error().message;
        m_window = std::move(*window);
        // What the display says about a new window (mapping, exposure, focus) is handled
        // before anything is counted.
        for (int i = 0; i < 3; ++i)
            m_window->runOnce(0);
    }
    void TearDown() override
    {
        m_window.reset();
        m_appWindow.reset();
        m_root.reset();
        m_xvfb.reset();
        Fixture::TearDown();
    }

    // Turns the window until done() holds or the real-time limit passes.
    bool turnUntil(const std::function<bool()>& done, double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end)
            m_window->runOnce(0.05);
        return done();
    }
    int windowTurnsOver(double seconds)
    {
        return zun::test::turnsOver(seconds, [&](double wait) { m_window->runOnce(wait); });
    }

    std::unique_ptr<zun::test::XvfbServer> m_xvfb;
    std::shared_ptr<ViewController> m_root;
    std::shared_ptr<ApplicationWindow> m_appWindow;
    std::unique_ptr<DesktopWindow> m_window;
};

TEST_F(DesktopWindowWaitTest, ASourcesReadyDescriptorWakesTheSleepingWindow)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    std::promise<void> prepared;
    bool preparedOnce = false;
    std::string received;
    auto id = RunLoop::main().addSource({
        [&](std::vector<pollfd>& fds) {
            fds.push_back({ ends[0], POLLIN, 0 });
            if (!preparedOnce)
                prepared.set_value();
            preparedOnce = true;
            return std::numeric_limits<double>::infinity();
        },
        [&] {
            char buffer[16];
            ssize_t got = 0;
            while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
                received.append(buffer, static_cast<std::size_t>(got));
            return got > 0;
        },
    });
    std::thread writer([&, ready = prepared.get_future()] {
        ready.wait();
        (void)!::write(ends[1], "x", 1);
    });
    // The window sleeps without a bound: only the descriptor, through the run loop's wake
    // hook, can end it; a window that does not watch it hangs until the watchdog.
    while (received.empty())
        m_window->runOnce(std::numeric_limits<double>::infinity());
    writer.join();
    EXPECT_EQ(received, "x");
    // Nothing more to read: the window sleeps its span in a turn or two.
    EXPECT_LE(windowTurnsOver(0.5), 3);
    RunLoop::main().removeSource(id);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(DesktopWindowWaitTest, AfterAWebPageTheWindowSleepsThroughTheIdleEngine)
{
    zun::test::HttpStandIn server;
    server.answer("/page",
        zun::test::StandInAnswer::text(
            "<!doctype html><html><body style=\"background:#0a0\"><h1>page</h1></body></html>", "text/html"));
    auto web = WebView::create(m_root->view()->bounds());
    m_root->view()->addSubview(web);
    ASSERT_TRUE(web->loadRequest({ server.url("/page") }));
    ASSERT_TRUE(turnUntil([&] { return !web->isLoading() && (web->pageImage() || !web->failure().empty()); }, 60));
    if (!web->failure().empty())
        GTEST_SKIP() << "the web engine cannot run here: " << web->failure();

    web->removeFromSuperview();
    web.reset();
    ASSERT_TRUE(turnUntil([] { return !WebView::engineBusy(); }, 20));
    EXPECT_LE(windowTurnsOver(1), 3) << "the window wakes at intervals after the page";
}

}
