// How long a tap waits on each screen of the gallery (tests/e2e/GalleryScreens.h) while its
// long lists arrive: the app, signed in against the sample community with every list of
// its answers rewritten to 10,000 items (--rewrite lists=10000; ZUN_BENCH_REWRITE gives
// other rules, "lists=10000,strings=2000" for long texts too), opens the screen by a tap and
// lets its answers arrive and its pages load. Meanwhile a finger taps every 100 ms from its
// own thread: each tap is posted to the main thread, as the window posts input, and is timed
// until it ran and the window's next frame was drawn. Each screen is measured in a fresh
// process on the cores the caller gives it (taskset), reporting the opening tap and the
// slowest of the finger's taps while the screen settled (no request for 1.5 seconds, or 30
// seconds at most). The goal: no tap waits past half a second.

#define ZUN_PEERS_DIR (std::filesystem::path(ZUN_SOURCE_DIR) / "tests" / "peers")
#include "ForkedWalk.h"
#include "tests/e2e/GalleryScreens.h"
#include "tests/peers/CommunityServer.h"

#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/CustomNavigationController.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kQuiet = std::chrono::milliseconds(1500);
constexpr auto kSettleLimit = std::chrono::seconds(30);
constexpr auto kTapInterval = std::chrono::milliseconds(100);

std::string rewriteRules()
{
    const char* rules = std::getenv("ZUN_BENCH_REWRITE");
    return rules && *rules ? rules : "lists=10000";
}

zun::test::CommunityServer& community()
{
    static auto* server = [] {
        auto* started = new zun::test::CommunityServer({}, rewriteRules());
        if (!started->start())
            std::fprintf(stderr, "the sample community did not start: run scripts/setup\n");
        return started;
    }();
    return *server;
}

struct Stalls {
    double openingTap = -1; // seconds
    double slowestTap = -1;
    int taps = 0;
};

// A finger that taps every kTapInterval from its own thread until stopped; each tap lays
// the window out and draws it on the main thread, and is timed from its post. What a tap
// still waiting at the stop touches is shared with it.
class Finger {
public:
    explicit Finger(std::shared_ptr<kit::Window> window)
        : m_state(std::make_shared<State>())
        , m_thread([state = m_state, window = std::move(window)] { run(state, window); })
    {
    }
    ~Finger()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stop = true;
        }
        m_state->wake.notify_all();
        m_thread.join();
    }
    [[nodiscard]] double slowest() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->slowest;
    }
    [[nodiscard]] int taps() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->taps;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false;
        bool acted = false;
        double slowest = 0;
        int taps = 0;
    };

    static void run(const std::shared_ptr<State>& state, const std::shared_ptr<kit::Window>& window)
    {
        std::unique_lock lock(state->mutex);
        while (!state->stop) {
            auto made = SteadyClock::now();
            state->acted = false;
            kit::MainQueue::async([state, window, made] {
                window->layoutIfNeeded();
                (void)window->render();
                double took = std::chrono::duration<double>(SteadyClock::now() - made).count();
                {
                    std::lock_guard inner(state->mutex);
                    state->slowest = std::max(state->slowest, took);
                    ++state->taps;
                    state->acted = true;
                }
                state->wake.notify_all();
            });
            // A finger taps again only once its tap acted, and not sooner than the interval.
            state->wake.wait(lock, [&] { return state->stop || state->acted; });
            state->wake.wait_until(lock, made + kTapInterval, [&] { return state->stop; });
        }
    }

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Runs the main loop until the community has had no request for a while.
void settle()
{
    auto& loop = kit::RunLoop::main();
    std::size_t seen = community().lines().size();
    auto lastChange = SteadyClock::now(), start = lastChange;
    while (SteadyClock::now() - lastChange < kQuiet && SteadyClock::now() - start < kSettleLimit) {
        loop.runOnce(0.05);
        if (std::size_t now = community().lines().size(); now != seen) {
            seen = now;
            lastChange = SteadyClock::now();
        }
    }
}

int g_screen = 0;

[[noreturn]] void walk(int reportFd)
{
    auto home = bench::freshWalkHome("stalls");
    community().pointAtIt();
    Stalls result;
    auto report = [&](int status) { bench::endWalk(reportFd, result, home, status); };

    auto& loop = kit::RunLoop::main();
    zun::LoginManager::sharedInstance().zunoLoginWithAccount("13800000001", "zun123456");
    if (!loop.runUntil([] { return zun::Zun_Application::sharedApplication().isLogin(); }, 120))
        report(1);
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    auto navigation = zun::CustomNavigationController::create(zun::BaseViewController::create());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    settle();

    auto screen = zun::test::galleryScreens()[std::size_t(g_screen)].make();
    std::atomic<bool> opened = false;
    auto made = SteadyClock::now();
    std::thread([&] {
        made = SteadyClock::now();
        kit::MainQueue::async([&] {
            navigation->pushViewController(screen, false);
            window->layoutIfNeeded();
            (void)window->render();
            opened = true;
        });
    }).join();
    loop.runUntil([&] { return opened.load(); }, 600);
    result.openingTap = std::chrono::duration<double>(SteadyClock::now() - made).count();
    {
        Finger finger(window);
        settle();
        result.slowestTap = finger.slowest();
        result.taps = finger.taps();
    }
    report(0);
}

void BM_ScreenStalls(benchmark::State& state, int screen)
{
    if (community().port() == 0) {
        state.SkipWithError("the sample community did not start");
        return;
    }
    for (auto _ : state) {
        g_screen = screen;
        Stalls run = bench::inChildProcess<Stalls>(walk);
        if (run.slowestTap < 0) {
            state.SkipWithError("the walk failed");
            return;
        }
        double worst = std::max(run.openingTap, run.slowestTap);
        state.SetIterationTime(worst);
        state.counters["opening_tap_ms"] = run.openingTap * 1000;
        state.counters["slowest_tap_ms"] = run.slowestTap * 1000;
        state.counters["taps"] = run.taps;
    }
}

const bool kRegistered = [] {
    auto screens = zun::test::galleryScreens();
    for (int i = 0; i < int(screens.size()); ++i) {
        benchmark::RegisterBenchmark(("BM_ScreenStalls/" + screens[std::size_t(i)].name).c_str(), BM_ScreenStalls, i)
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
