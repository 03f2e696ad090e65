// The client's entry point: launches the application and shows it in the desktop window,
// or, with --screenshot FILE, writes a picture of the started app and exits.

#include "AppDelegate.h"
#include "Common/SQLManager/DBManager.h"
#include "kit/foundation/FirstFrameGate.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/StartupTrace.h"
#include "kit/graphics/FontPreload.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Application.h"
#include "kit/window/DesktopWindow.h"
#include "kit/window/Screenshot.h"
#include "kit/window/TerminationSignals.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

void usage(std::FILE* out)
{
    std::fputs("usage: zun [--screenshot FILE] [--first-frame] [--version]\n"
               "  --screenshot FILE  start the app, wait until it has settled, write what the\n"
               "                     window shows as PNG and exit (needs no display)\n"
               "  --first-frame      start the app in its window and exit once the first frame\n"
               "                     is on the screen (start-up time measurements)\n",
        out);
}

// The program ends in an order chosen here, not in the order in which the process takes
// down its static objects: the application terminates, on which the shell takes its
// screens down; the network stops and the completions it posted run; the shell goes, and
// then whatever work still waits on the main loop, whose tasks may hold screens. All of
// that happens while the state object and the managers that the screens use in their
// destructors still live; at exit their static objects go with nothing left that uses them.
// The database is closed last, once nothing can change it any more, so that the changes it
// keeps in memory are stored while everything its closing uses still lives.
int endProgram(int status)
{
    auto& app = kit::Application::sharedApplication();
    app.terminate();
    kit::HttpClient::shared().shutdown();
    kit::RunLoop::main().drain();
    app.setDelegate(nullptr);
    kit::RunLoop::main().reset();
    zun::DBManager::closeSharedInstance();
    return status;
}

}

int main(int argc, char** argv)
{
    kit::startupMark("main");
    std::optional<std::string> screenshot;
    bool firstFrame = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--version") {
            std::puts("zun 1.0");
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--first-frame") {
            firstFrame = true;
            continue;
        }
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
            continue;
        }
        usage(stderr);
        return 2;
    }

    // Before any thread starts: it may set the environment.
    if (!screenshot) {
        kit::DesktopWindow::useComposeCache();
        kit::DesktopWindow::skipFutileBusLaunch();
    }
    // The fonts load while the window opens, which waits mostly on the display server.
    kit::prepareFontsInBackground();
    // The thread that asks first owns the main run loop.
    (void)kit::RunLoop::main();
    // From here a termination signal closes the window, also one that is still opening,
    // and the program ends as it does when the window is closed; a screenshot under way is
    // finished first.
    kit::TerminationSignals::install();
    auto& app = kit::Application::sharedApplication();
    app.setDelegate(std::make_shared<zun::AppDelegate>());

    if (screenshot) {
        app.launch();
        if (!kit::Screenshot::waitUntilSettled())
            kit::log("screenshot: the app did not settle in time; taking the picture anyway");
        auto written = kit::Screenshot::write(*screenshot);
        if (!written) {
            std::fprintf(stderr, "zun: %s\n", written.error().message.c_str());
            return endProgram(1);
        }
        std::printf("zun: screenshot written to %s\n", screenshot->c_str());
        return endProgram(0);
    }

    // The display's opening takes tens of milliseconds, mostly waiting on the display server;
    // the app launches meanwhile. Without any display named it does not launch at all.
    kit::startupMark("window opening");
    if (!kit::DesktopWindow::displayMayBeThere()) {
        std::fprintf(stderr, "zun: no display: neither DISPLAY nor WAYLAND_DISPLAY is set (try --screenshot FILE)\n");
        return 1;
    }
    auto opening = kit::DesktopWindow::Opening::start({});
    // The launch's requests go out once the first frame is shown, which they cannot change.
    kit::FirstFrameGate::expect();
    app.launch();
    kit::startupMark("launched");
    auto window = opening->finish();
    kit::FirstFrameGate::shown();
    if (!window) {
        std::fprintf(stderr, "zun: %s (try --screenshot FILE without a display)\n", window.error().message.c_str());
        return endProgram(1);
    }
    // The window's first frame shows the launched shell.
    kit::startupMark("window open, first frame shown");
    if (firstFrame) {
        // A benchmark stops its clock on this line, before the exit's own cleaning up.
        std::puts("zun: first frame shown");
        std::fflush(stdout);
        return endProgram(0);
    }
    (*window)->run();
    return endProgram(0);
}
