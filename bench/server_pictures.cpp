// Memory and responsiveness when every picture from the server is huge: the app, launched
// without a window against the sample community whose lists are grown to 60 items
// (--rewrite lists=60) and whose every picture address outside the chat answers with one PNG
// of 5000 x 5000 pixels (84 KB; 100 MB decoded whole), each address made distinct
// (pictures=5000), so 240 and more of them. It signs in on the games home, waits for its
// pictures, opens the dynamics list and scrolls it ten times by a screen, then walks the
// other tabs. A tap or scroll is made by a finger on its own thread 300 ms after the last one
// acted, posted to the main thread as the window posts input, and timed until its frame is
// drawn. Each run is a fresh process on the cores the caller gives it (taskset); it reports
// its slowest and median tap, its peak resident memory and the memory at its end. The goal:
// every tap within half a second, memory under 300 MB.
//
// ZUN_BENCH_REWRITE replaces the rules (for example "lists=60", to compare with pictures of
// their own size); ZUN_BENCH_VERBOSE prints every act with the memory at its end.

#define ZUN_PEERS_DIR (std::filesystem::path(ZUN_SOURCE_DIR) / "tests" / "peers")
#include "ForkedWalk.h"
#include "tests/peers/CommunityServer.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/RemoteImage.h"
#include "Common/RemoteImageMemoryCache.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/Control.h"
#include "kit/ui/MemoryWatch.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScrolls = 10;

zun::test::CommunityServer& community()
{
    static auto* server = [] {
        const char* rules = std::getenv("ZUN_BENCH_REWRITE");
        auto* started = new zun::test::CommunityServer({}, rules && *rules ? rules : "lists=60,pictures=5000");
        if (!started->start())
            std::fprintf(stderr, "the sample community did not start: run scripts/setup\n");
        return started;
    }();
    return *server;
}

struct Walked {
    double slowestTap = -1; // seconds
    double medianTap = -1;
    double peakMegabytes = -1;
    double endMegabytes = -1;
};

// The longest list the window shows: the scroll view with the tallest content.
std::shared_ptr<kit::ScrollView> longestList(const std::shared_ptr<kit::View>& root)
{
    std::shared_ptr<kit::ScrollView> longest;
    std::function<void(const std::shared_ptr<kit::View>&)> visit = [&](const std::shared_ptr<kit::View>& view) {
        if (view->isHidden())
            return;
        auto list = std::dynamic_pointer_cast<kit::ScrollView>(view);
        if (list && (!longest || list->contentSize().height > longest->contentSize().height))
            longest = list;
        for (const auto& child : view->subviews())
            visit(child);
    };
    if (root)
        visit(root);
    return longest;
}

// One walk in this process. Never returns.
[[noreturn]] void walk(int reportFd)
{
    char pattern[] = "/tmp/zun-bench-pictures-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    ::setenv("ZUN_HOME", home, 1);
    kit::Directories::setHome(home);
    kit::Settings::reload();
    community().pointAtIt();

    auto& loop = kit::RunLoop::main();
    auto delegate = std::make_shared<zun::AppDelegate>();
    auto& app = kit::Application::sharedApplication();
    app.setDelegate(delegate);
    Walked result;
    if (!app.launch({})) {
        ::write(reportFd, &result, sizeof result);
        ::_exit(1);
    }
    zun::LoginManager::sharedInstance().zunoLoginWithAccount("13800000001", "zun123456");
    loop.runUntil([] { return zun::Zun_Application::sharedApplication().isLogin(); }, 120);
    auto settle = [&](int milliseconds) {
        auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        loop.runUntil([&] { return Clock::now() >= until; }, 1 + milliseconds / 1000.0);
    };
    // The games home with its pictures.
    settle(3000);

    std::vector<double> taps;
    // The finger waits 300 ms while the run loop goes on, then acts from its own thread; the
    // act is timed until the frame that shows it is drawn.
    auto touch = [&](std::function<void()> act) {
        settle(300);
        std::atomic<bool> acted = false;
        Clock::time_point made;
        std::thread finger([&] {
            made = Clock::now();
            kit::MainQueue::async([&] {
                act();
                if (auto window = app.keyWindow()) {
                    window->layoutIfNeeded();
                    (void)window->render();
                }
                acted = true;
            });
        });
        finger.join();
        loop.runUntil([&] { return acted.load(); }, 600);
        taps.push_back(std::chrono::duration<double>(Clock::now() - made).count());
        if (std::getenv("ZUN_BENCH_VERBOSE"))
            std::fprintf(stderr, "act %zu: %.0f ms, %.0f MB, %zu pictures in memory\n", taps.size(), taps.back() * 1000,
                static_cast<double>(kit::MemoryWatch::residentBytes()) / (1 << 20),
                zun::RemoteImage::sharedImageCache()->count());
    };
    auto tapTab = [&](int tab) {
        touch([&, tab] {
            if (auto button = std::dynamic_pointer_cast<kit::Control>(delegate->tabButton(tab)))
                button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        });
    };
    tapTab(1);
    settle(2000);
    for (int scroll = 0; scroll < kScrolls; ++scroll) {
        touch([&] {
            auto list = longestList(app.keyWindow());
            if (!list)
                return;
            double bottom = std::max(0.0, list->contentSize().height - list->bounds().height());
            list->setContentOffset({ 0, std::min(bottom, list->contentOffset().y + list->bounds().height()) });
        });
    }
    for (int tab : { 3, 4, 0 })
        tapTab(tab);
    // The last pictures arrive and are shown before memory is read: until the pictures in
    // memory stop changing for three seconds, or a minute has passed.
    for (int quiet = 0, waited = 0; quiet < 3 && waited < 60; ++waited) {
        std::size_t before = zun::RemoteImage::sharedImageCache()->count();
        settle(1000);
        quiet = zun::RemoteImage::sharedImageCache()->count() == before ? quiet + 1 : 0;
    }

    std::ranges::sort(taps);
    result.slowestTap = taps.back();
    result.medianTap = taps[taps.size() / 2];
    result.peakMegabytes = bench::peakResidentMegabytes();
    result.endMegabytes = static_cast<double>(kit::MemoryWatch::residentBytes()) / (1 << 20);
    ::write(reportFd, &result, sizeof result);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    ::_exit(0);
}

void BM_HugeServerPictures(benchmark::State& state)
{
    if (community().port() == 0) {
        state.SkipWithError("the sample community did not start");
        return;
    }
    for (auto _ : state) {
        Walked run = bench::inChildProcess<Walked>(walk);
        if (run.slowestTap < 0) {
            state.SkipWithError("the walk failed");
            return;
        }
        state.SetIterationTime(run.slowestTap);
        state.counters["slowest_tap_ms"] = run.slowestTap * 1000;
        state.counters["median_tap_ms"] = run.medianTap * 1000;
        state.counters["peak_MB"] = run.peakMegabytes;
        state.counters["end_MB"] = run.endMegabytes;
    }
}

BENCHMARK(BM_HugeServerPictures)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", bench::minimum)
    ->ComputeStatistics("max", bench::maximum);

}
