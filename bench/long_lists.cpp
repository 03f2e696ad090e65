// Responsiveness and memory with long lists: the app, launched without a window against the
// sample community with every list of its answers rewritten to 10,000 items (--rewrite
// lists=10000, the sign-in's offline messages included), draws its start screen as the
// window does, signs in and is walked through its tabs by a finger that taps a tab button
// 300 ms after the previous tap acted, twice round, while the lists' answers arrive. A tap
// is timed from the moment the finger makes it (posted to the main thread, as the window
// posts input) until its tab shows and the window's next frame is drawn. Each run is a
// fresh process on the cores the caller gives it (taskset); it reports its slowest and
// median tap and its peak resident memory. The goal: every tap within half a second,
// memory under 500 MB.
//
// ZUN_BENCH_LIST_ITEMS sets the length of the lists (default 10000).

#define ZUN_PEERS_DIR (std::filesystem::path(ZUN_SOURCE_DIR) / "tests" / "peers")
#include "ForkedWalk.h"
#include "tests/peers/CommunityServer.h"

#include "AppDelegate.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Application.h"
#include "kit/ui/Control.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTabs[] = { 1, 3, 4, 0, 1, 3, 4, 0 };

std::string listItems()
{
    const char* items = std::getenv("ZUN_BENCH_LIST_ITEMS");
    return items && *items ? items : "10000";
}

zun::test::CommunityServer& community()
{
    static auto* server = [] {
        auto* started = new zun::test::CommunityServer({}, "lists=" + listItems());
        if (!started->start())
            std::fprintf(stderr, "the sample community did not start: run scripts/setup\n");
        return started;
    }();
    return *server;
}

struct RunResult {
    double slowestTap = -1; // seconds
    double medianTap = -1;
    double peakMegabytes = -1;
};

// One walk in this process: launches the app, signs in, taps the tabs. Never returns.
[[noreturn]] void walk(int reportFd)
{
    auto home = bench::freshWalkHome("lists");
    community().pointAtIt();

    auto& loop = kit::RunLoop::main();
    auto delegate = std::make_shared<zun::AppDelegate>();
    auto& app = kit::Application::sharedApplication();
    app.setDelegate(delegate);
    RunResult result;
    if (!app.launch({}))
        bench::endWalk(reportFd, result, home, 1);
    // The desktop window draws the start screen before any input comes, so the first tap
    // does not pay for the first text ever laid out.
    if (auto window = app.keyWindow()) {
        window->layoutIfNeeded();
        (void)window->render();
    }
    zun::LoginManager::sharedInstance().zunoLoginWithAccount("13800000001", "zun123456");
    loop.runUntil([] { return zun::Zun_Application::sharedApplication().isLogin(); }, 120);

    std::vector<double> taps;
    for (int tab : kTabs) {
        // The finger waits 300 ms on the main thread's clock of the wall, while the run loop
        // goes on handling what arrives, then taps from its own thread.
        auto wait = Clock::now() + std::chrono::milliseconds(300);
        loop.runUntil([&] { return Clock::now() >= wait; }, 1);
        std::atomic<bool> acted = false;
        Clock::time_point made;
        std::thread finger([&] {
            made = Clock::now();
            kit::MainQueue::async([&, tab] {
                if (auto button = std::dynamic_pointer_cast<kit::Control>(delegate->tabButton(tab)))
                    button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
                // The frame that shows the tab.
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
    }
    // The last answers arrive and are shown before memory is read.
    auto end = Clock::now() + std::chrono::seconds(2);
    loop.runUntil([&] { return Clock::now() >= end; }, 3);

    std::ranges::sort(taps);
    result.slowestTap = taps.back();
    result.medianTap = taps[taps.size() / 2];
    result.peakMegabytes = bench::peakResidentMegabytes();
    bench::endWalk(reportFd, result, home, 0);
}

void BM_TabsWithLongLists(benchmark::State& state)
{
    if (community().port() == 0) {
        state.SkipWithError("the sample community did not start");
        return;
    }
    for (auto _ : state) {
        RunResult run = bench::inChildProcess<RunResult>(walk);
        if (run.slowestTap < 0) {
            state.SkipWithError("the walk failed");
            return;
        }
        state.SetIterationTime(run.slowestTap);
        state.counters["slowest_tap_ms"] = run.slowestTap * 1000;
        state.counters["median_tap_ms"] = run.medianTap * 1000;
        state.counters["peak_MB"] = run.peakMegabytes;
    }
}

BENCHMARK(BM_TabsWithLongLists)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", bench::minimum)
    ->ComputeStatistics("max", bench::maximum);

}
