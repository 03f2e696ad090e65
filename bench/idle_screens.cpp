// The processor time a screen costs while nobody touches it. Each screen of the gallery
// (tests/e2e/GalleryScreens.h), a conversation reopened with many kept messages and large
// pictures, the banner's web page, and the games home after a visit to that page (the web
// engine stays loaded for the rest of the run) is shown in the desktop window on a private
// Xvfb display against the sample community, signed in with the sample account. The
// window's frame loop runs until the screen settled (no request and no frame for a moment,
// or 20 seconds at most: a blinking caret never rests), then the processor time of the
// whole process (every thread; the web engine's helper processes are not counted) and the
// window loop's wake-ups are read over kMeasureSeconds of idle. Each run is a fresh
// process. The goal: under 1% of a core for every screen.

#define ZUN_PEERS_DIR (std::filesystem::path(ZUN_SOURCE_DIR) / "tests" / "peers")
#include "tests/e2e/GalleryScreens.h"
#include "tests/peers/CommunityServer.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/CustomNavigationController.h"
#include "Controller/Game/AdView.h"
#include "Controller/Game/AdvDetailViewController.h"
#include "ForkedWalk.h"
#include "Model/Message/MessageItem.h"
#include "PrivateDisplay.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/MemoryWatch.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TileScrollView.h"
#include "kit/ui/WebView.h"
#include "kit/window/DesktopWindow.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double kMeasureSeconds = 4;
// A screen has settled once the community has had no request, and the window drew no
// frame, for this long.
constexpr auto kQuiet = std::chrono::milliseconds(1500);
constexpr auto kSettleLimit = std::chrono::seconds(20);
// The sample user who answers every chat message.
constexpr const char* kHelperUid = "10003";

zun::test::CommunityServer& community()
{
    static auto* server = [] {
        auto* started = new zun::test::CommunityServer(
            std::filesystem::path(ZUN_SOURCE_DIR) / "build" / "sample-community" / "media");
        if (!started->start())
            std::fprintf(stderr, "the sample community did not start: run scripts/setup\n");
        return started;
    }();
    return *server;
}

double processSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The reopened conversation: the kept messages of the sample helper, texts and large
// pictures, as the message list hands them to the chat.
std::shared_ptr<kit::ViewController> reopenedChat()
{
    auto& app = zun::Zun_Application::sharedApplication();
    (void)zun::CustomTools::saveImage(
        kit::Image::withColor(kit::Color::rgb255(60, 90, 200), { 2400, 1800 }), "10003_photo.png");
    std::vector<std::shared_ptr<zun::MessageItem>> list;
    for (int i = 0; i < 28; ++i) {
        auto item = std::make_shared<zun::MessageItem>();
        item->uid = kHelperUid;
        item->time = std::to_string(1418000000 + i * 60);
        item->messagefrom = i % 2;
        if (i % 7 == 6) {
            item->type = 1;
            item->width = 2400;
            item->height = 1800;
            item->path = "10003_photo.png";
        } else {
            item->type = 0;
            item->message = "今晚八点一起打副本吗?第 " + std::to_string(i) + " 句";
        }
        app.insertMessageItem(item);
        list.push_back(item);
    }
    auto chat = zun::ChatViewController::create();
    chat->setUid(std::string(kHelperUid));
    chat->setNickname(std::string("小祖助手"));
    chat->setMessageList(std::move(list));
    return chat;
}

struct Measured {
    double cpuPercent = -1;
    double renders = -1;
    double wakeups = -1;
};

// The screens measured after the gallery's: how each is reached from the games home, whose
// banner's third ad opens a web page.
enum class Visit { None, WebPage, BackFromWebPage };

// Turns the window's loop until done() holds, for at most the limit; whether it held.
bool turnUntil(kit::DesktopWindow& desktop, const std::function<bool()>& done, std::chrono::seconds limit)
{
    auto start = SteadyClock::now();
    while (!done()) {
        if (SteadyClock::now() - start > limit)
            return false;
        desktop.runOnce(0.05);
    }
    return true;
}

// Settled: no request and no frame for a moment (a movie that plays to its end is not idle
// until then).
void settle(kit::DesktopWindow& desktop)
{
    std::size_t seen = community().lines().size();
    unsigned drawn = desktop.renderCount();
    auto lastChange = SteadyClock::now(), start = lastChange;
    while (SteadyClock::now() - lastChange < kQuiet && SteadyClock::now() - start < kSettleLimit) {
        desktop.runOnce(0.05);
        std::size_t now = community().lines().size();
        if (now != seen || desktop.renderCount() != drawn) {
            seen = now;
            drawn = desktop.renderCount();
            lastChange = SteadyClock::now();
        }
    }
}

// From the settled games home: the banner turned to its third ad, whose link is a web page,
// a tap on it, the page loaded and shown, and, for the second kind of visit, back to the
// home. False when a step does not happen.
bool visitWebPage(kit::DesktopWindow& desktop, kit::Window& window, zun::GameViewController& home, Visit visit)
{
    auto navigation = home.navigationController();
    if (!navigation
        || !turnUntil(
            desktop, [&] { return home.ad() && home.ad()->dataList().size() >= 3; }, kSettleLimit))
        return false;
    auto ad = home.ad();
    ad->scrollView()->setContentOffset({ ad->frame().width() * 2, 0 });
    ad->scrollViewDidEndDecelerating(*ad->scrollView());
    auto banner = ad->convertRectTo(ad->bounds(), nullptr);
    window.tap({ banner.midX(), banner.midY() });
    std::shared_ptr<zun::AdvDetailViewController> page;
    if (!turnUntil(
            desktop,
            [&] {
                page = std::dynamic_pointer_cast<zun::AdvDetailViewController>(navigation->topViewController());
                return page && page->webView() && !page->webView()->loadedURLs().empty()
                    && !page->webView()->isLoading()
                    && (page->webView()->pageImage() || !page->webView()->failure().empty());
            },
            kSettleLimit)) {
        std::fprintf(stderr, "the ad's web page did not show\n");
        return false;
    }
    if (!page->webView()->failure().empty())
        std::fprintf(stderr, "the ad's web page failed: %s\n", page->webView()->failure().c_str());
    settle(desktop);
    if (visit == Visit::WebPage)
        return true;
    navigation->popViewControllerAnimated(true);
    page.reset();
    // Idle is measured once the page's helper processes have ended: their ending is a
    // moment's work, not what the screen costs while it rests.
    if (!turnUntil(
            desktop, [&] { return navigation->topViewController().get() == &home; }, kSettleLimit)
        || !turnUntil(
            desktop, [] { return !kit::WebView::engineBusy(); }, kSettleLimit))
        return false;
    settle(desktop);
    return true;
}

// One screen in this process: signs in, shows the screen, lets it settle, measures. Never
// returns.
[[noreturn]] void measure(int screen, Visit visit, int reportFd)
{
    ::setenv("DISPLAY", privateDisplay().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    auto home = bench::freshWalkHome("idle");
    community().pointAtIt();
    Measured result;
    auto report = [&](int status) { bench::endWalk(reportFd, result, home, status); };

    auto& loop = kit::RunLoop::main();
    zun::LoginManager::sharedInstance().zunoLoginWithAccount("13800000001", "zun123456");
    if (!loop.runUntil([] { return zun::Zun_Application::sharedApplication().isLogin(); }, 60))
        report(1);
    // The app watches its memory from its launch; its reading is part of any idle.
    kit::MemoryWatch::start();

    auto screens = zun::test::galleryScreens();
    std::shared_ptr<kit::ViewController> made;
    std::shared_ptr<zun::GameViewController> gamesHome;
    if (visit != Visit::None)
        made = gamesHome = zun::GameViewController::create();
    else
        made = screen < int(screens.size()) ? screens[std::size_t(screen)].make() : reopenedChat();
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    window->setRootViewController(zun::CustomNavigationController::create(made));
    made.reset();
    window->makeKeyAndVisible();
    auto opened = kit::DesktopWindow::open({ .windowScale = 2, .title = "idle", .hidden = false });
    if (!opened) {
        std::fprintf(stderr, "no window: %s\n", opened.error().message.c_str());
        report(1);
    }
    auto& desktop = **opened;
    settle(desktop);
    if (gamesHome && !visitWebPage(desktop, *window, *gamesHome, visit))
        report(1);
    gamesHome.reset();

    unsigned renders = desktop.renderCount();
    double cpu = processSeconds();
    auto begin = SteadyClock::now();
    auto end = begin + std::chrono::duration<double>(kMeasureSeconds);
    int turns = 0;
    while (SteadyClock::now() < end) {
        desktop.runOnce(std::chrono::duration<double>(end - SteadyClock::now()).count());
        ++turns;
    }
    double wall = std::chrono::duration<double>(SteadyClock::now() - begin).count();
    result.cpuPercent = (processSeconds() - cpu) / wall * 100;
    result.renders = desktop.renderCount() - renders;
    result.wakeups = turns;
    report(0);
}

Measured runOnce(int screen, Visit visit)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        measure(screen, visit, ends[1]);
    }
    ::close(ends[1]);
    Measured result;
    if (::read(ends[0], &result, sizeof result) != sizeof result)
        result = {};
    ::close(ends[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

void BM_IdleScreen(benchmark::State& state, int screen, Visit visit)
{
    if (community().port() == 0) {
        state.SkipWithError("the sample community did not start");
        return;
    }
    if (privateDisplay().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        Measured run = runOnce(screen, visit);
        if (run.cpuPercent < 0) {
            state.SkipWithError("the screen could not be shown");
            return;
        }
        // The reported time is the processor time per second of idle, in milliseconds.
        state.SetIterationTime(run.cpuPercent / 100);
        state.counters["cpu_percent"] = run.cpuPercent;
        state.counters["frames_per_s"] = run.renders / kMeasureSeconds;
        state.counters["wakeups_per_s"] = run.wakeups / kMeasureSeconds;
    }
}

const bool kRegistered = [] {
    auto screens = zun::test::galleryScreens();
    std::vector<std::pair<std::string, Visit>> names;
    for (const auto& screen : screens)
        names.emplace_back(screen.name, Visit::None);
    names.emplace_back("ChatViewController_reopened_with_pictures", Visit::None);
    names.emplace_back("AdvDetailViewController_web_page", Visit::WebPage);
    names.emplace_back("GameViewController_after_the_web_page", Visit::BackFromWebPage);
    for (int i = 0; i < int(names.size()); ++i) {
        const auto& [name, visit] = names[std::size_t(i)];
        benchmark::RegisterBenchmark(("BM_IdleScreen/" + name).c_str(), BM_IdleScreen, i, visit)
            ->Iterations(1)
            ->Repetitions(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", bench::minimum)
            ->ComputeStatistics("max", bench::maximum);
    }
    return true;
}();

}
