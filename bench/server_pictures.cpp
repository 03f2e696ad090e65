// Memory and responsiveness when every picture from the server is huge, walked as a person
// does: the program itself in its window at scale 2 on a private X display, against the
// sample community whose lists are grown to 60 items and whose every picture address outside
// the chat answers with one picture of 5000 x 5000 pixels (100 MB decoded whole), each
// address made distinct, so 240 and more of them: a PNG, a progressive JPEG (whose decoding
// keeps the coefficients of the whole picture, 75 MB, whatever size it comes out at) or an
// interlaced PNG. On the games home the mouse drags the list up a screen and a half every
// two seconds (kDrags times), then taps the tab bar while the pictures that are left are
// decoded, then lets the program rest until it uses less than 1% of a core. Each run is a
// fresh program on the number of cores the benchmark names (the last ones the benchmark may
// use); it reports the peak resident memory during the drags and over the whole run, the
// memory at the end, the slowest and the median tap (from the click to the change of the tab
// bar on the screen) and how long the backlog took to end after the last drag. The goal: the
// peak under 300 MB, every tap within half a second.
//
// ZUN_BENCH_DRAGS sets the number of drags (default 10); ZUN_BENCH_VERBOSE prints the memory
// after every drag; ZUN_BENCH_PROGRAM=path walks another build of the program (an older one,
// to compare).

#define ZUN_PEERS_DIR (std::filesystem::path(ZUN_SOURCE_DIR) / "tests" / "peers")
#include "ForkedWalk.h"
#include "support/JpegFiles.h"
#include "support/PngFiles.h"
#include "support/XvfbServer.h"
#include "tests/peers/CommunityServer.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kSide = 5000;
// The window's pixels at scale 2: the list's middle, where a finger drags it, and the tab
// bar's row with the games and discover tabs.
constexpr int kDragX = 320;
constexpr int kDragFromY = 1000;
constexpr int kDragToY = 100;
constexpr int kTabBarY = 1090;
constexpr int kGamesTabX = 64;
constexpr int kDiscoverTabX = 448;
constexpr int kTaps = 6;

enum class Kind { Png, ProgressiveJpeg, InterlacedPng };

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Png:
        return "png";
    case Kind::ProgressiveJpeg:
        return "progressive_jpeg";
    case Kind::InterlacedPng:
        return "interlaced_png";
    }
    return "";
}

// The folder of the benchmark's own files, removed when the program ends.
const fs::path& workFolder()
{
    static const struct Folder {
        fs::path path;
        Folder()
        {
            char pattern[] = "/tmp/zun-bench-pictures-XXXXXX";
            if (::mkdtemp(pattern))
                path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            if (!path.empty())
                fs::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

// The picture file that the community answers every picture with.
fs::path pictureFile(Kind kind)
{
    fs::path file = workFolder() / (std::string(nameOf(kind)) + (kind == Kind::ProgressiveJpeg ? ".jpg" : ".png"));
    if (!fs::exists(file)) {
        std::vector<std::uint8_t> bytes = kind == Kind::ProgressiveJpeg
            ? zun::test::quarteredJpeg(kSide, kSide, { true, true })
            : zun::test::quarteredPng(kSide, kSide, kind == Kind::InterlacedPng);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return file;
}

zun::test::CommunityServer& community(Kind kind)
{
    static std::map<Kind, zun::test::CommunityServer*> servers;
    auto& server = servers[kind];
    if (!server) {
        server = new zun::test::CommunityServer({}, "lists=60,picturefile=" + pictureFile(kind).string());
        if (!server->start())
            std::fprintf(stderr, "the sample community did not start: run scripts/setup\n");
    }
    return *server;
}

zun::test::XvfbServer* display()
{
    static const std::unique_ptr<zun::test::XvfbServer> server = [] {
        std::string error;
        auto started = zun::test::XvfbServer::startForWindows(error, 800, 1300);
        if (!started)
            std::fprintf(stderr, "benchmark: no private display: %s\n", error.c_str());
        return started;
    }();
    return server.get();
}

// The last `count` cores of those this process may use; empty when it may use fewer.
std::vector<int> lastCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return {};
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && static_cast<int>(cores.size()) < count; --cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cores.push_back(cpu);
    }
    return static_cast<int>(cores.size()) == count ? cores : std::vector<int> {};
}

// A field of /proc/PID/status in MB, -1 when it cannot be read.
double statusMegabytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::atof(line.c_str() + field.size()) / 1024;
    return -1;
}

// The processor seconds the process has used, all its threads together.
double processorSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    // After the name: state, then fields 4 to 13, then utime and stime (fields 14 and 15).
    std::vector<std::string> fields;
    std::size_t at = end + 2;
    while (at < text.size() && fields.size() < 13) {
        auto space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        at = space == std::string::npos ? text.size() : space + 1;
    }
    if (fields.size() < 13)
        return 0;
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str()))
        / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Walked {
    double peakDuringDrags = -1; // MB
    double peak = -1;
    double end = -1;
    double slowestTap = -1; // seconds
    double medianTap = -1;
    double backlogSeconds = -1;
};

// The program in its window, on the cores given, against the community; none when it
// could not start.
pid_t startProgram(zun::test::CommunityServer& server, const fs::path& home, const std::vector<int>& cores)
{
    pid_t child = ::fork();
    if (child != 0)
        return child;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0)
        ::_exit(126);
    auto origin = server.origin();
    ::setenv("ZUN_HOME", home.c_str(), 1);
    ::setenv("ZUN_windowScale", "2", 1);
    ::setenv("ZUN_apiBaseURL", (origin + "/index.php?s=API").c_str(), 1);
    ::setenv("ZUN_mediaBaseURL", origin.c_str(), 1);
    ::setenv("ZUN_chatMediaBaseURL", origin.c_str(), 1);
    ::setenv("ZUN_webSiteURL", (origin + "/").c_str(), 1);
    ::setenv("ZUN_messageServerHost", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    const char* other = std::getenv("ZUN_BENCH_PROGRAM");
    const char* path = other && *other ? other : ZUN_PROGRAM;
    ::execl(path, path, static_cast<char*>(nullptr));
    ::_exit(127);
}

void sleepFor(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The tab bar's pixels as the window shows them.
std::vector<std::uint32_t> tabBar(zun::test::XvfbServer& x, unsigned long window)
{
    auto pixels = x.pixels(window);
    constexpr std::size_t kWidth = 640;
    std::size_t from = static_cast<std::size_t>(kTabBarY - 40) * kWidth;
    if (pixels.size() < from)
        return {};
    return std::vector<std::uint32_t>(pixels.begin() + static_cast<long>(from), pixels.end());
}

// Seconds from a click on the tab to the change it makes in the tab bar; -1 when none came
// within ten seconds.
double timedTap(zun::test::XvfbServer& x, unsigned long window, int tabX)
{
    auto before = tabBar(x, window);
    auto start = SteadyClock::now();
    x.click(window, tabX, kTabBarY);
    while (SteadyClock::now() - start < std::chrono::seconds(10)) {
        if (tabBar(x, window) != before)
            return std::chrono::duration<double>(SteadyClock::now() - start).count();
        sleepFor(0.002);
    }
    return -1;
}

Walked walk(Kind kind, int coreCount, int drags)
{
    Walked result;
    auto cores = lastCores(coreCount);
    auto* x = display();
    auto& server = community(kind);
    if (cores.empty() || !x || server.port() == 0)
        return result;
    fs::path home = workFolder() / "home";
    std::error_code ignored;
    fs::remove_all(home, ignored);
    fs::create_directories(home);
    pid_t program = startProgram(server, home, cores);
    if (program <= 0)
        return result;
    struct Ender {
        pid_t pid;
        ~Ender()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } ender { program };

    unsigned long window = 0;
    for (auto start = SteadyClock::now(); !window && SteadyClock::now() - start < std::chrono::seconds(60);) {
        window = x->windowOf(program);
        if (!window)
            sleepFor(0.05);
    }
    if (!window)
        return result;
    // The games home with its first pictures asked for.
    sleepFor(3);

    // The resident memory, sampled as it changes.
    std::atomic<bool> sampling = true;
    std::atomic<double> peak = 0;
    std::thread sampler([&] {
        while (sampling) {
            double now = statusMegabytes(program, "VmRSS:");
            if (now > peak)
                peak = now;
            sleepFor(0.02);
        }
    });
    for (int drag = 0; drag < drags; ++drag) {
        auto start = SteadyClock::now();
        std::vector<std::pair<int, int>> points;
        for (int step = 0; step <= 6; ++step)
            points.emplace_back(kDragX, kDragFromY - (kDragFromY - kDragToY) * step / 6);
        x->drag(window, points, 10);
        if (std::getenv("ZUN_BENCH_VERBOSE"))
            std::fprintf(stderr, "drag %d: %.0f MB\n", drag + 1, statusMegabytes(program, "VmRSS:"));
        std::this_thread::sleep_until(start + std::chrono::seconds(2));
    }
    result.peakDuringDrags = peak;
    auto dragsEnded = SteadyClock::now();

    // Taps while the pictures left are decoded: to the discover tab and back, and again.
    std::vector<double> taps;
    for (int tap = 0; tap < kTaps; ++tap) {
        taps.push_back(timedTap(*x, window, tap % 2 == 0 ? kDiscoverTabX : kGamesTabX));
        sleepFor(0.5);
    }
    // Resting: the backlog has ended once three seconds pass at under 1% of a core.
    double busy = processorSeconds(program);
    auto quietSince = SteadyClock::now();
    while (SteadyClock::now() - dragsEnded < std::chrono::minutes(10)) {
        sleepFor(1);
        double now = processorSeconds(program);
        if (now - busy > 0.01)
            quietSince = SteadyClock::now();
        busy = now;
        if (SteadyClock::now() - quietSince >= std::chrono::seconds(3))
            break;
    }
    result.backlogSeconds = std::chrono::duration<double>(quietSince - dragsEnded).count();
    sampling = false;
    sampler.join();
    result.peak = statusMegabytes(program, "VmHWM:");
    result.end = statusMegabytes(program, "VmRSS:");
    std::ranges::sort(taps);
    // A tap that showed nothing within ten seconds counts as ten seconds.
    for (double& tap : taps)
        tap = tap < 0 ? 10 : tap;
    result.slowestTap = taps.back();
    result.medianTap = taps[taps.size() / 2];
    return result;
}

void BM_ServerPictures(benchmark::State& state, Kind kind, int cores)
{
    const char* dragsSetting = std::getenv("ZUN_BENCH_DRAGS");
    int drags = dragsSetting ? std::max(1, std::atoi(dragsSetting)) : 10;
    if (lastCores(cores).empty()) {
        state.SkipWithError("fewer cores than the benchmark asks for");
        return;
    }
    for (auto _ : state) {
        Walked run = walk(kind, cores, drags);
        if (run.peak < 0) {
            state.SkipWithError("the walk failed (no display, community or window)");
            return;
        }
        state.SetIterationTime(run.slowestTap);
        state.counters["peak_MB"] = run.peak;
        state.counters["drags_peak_MB"] = run.peakDuringDrags;
        state.counters["end_MB"] = run.end;
        state.counters["slowest_tap_ms"] = run.slowestTap * 1000;
        state.counters["median_tap_ms"] = run.medianTap * 1000;
        state.counters["backlog_s"] = run.backlogSeconds;
    }
}

const bool kRegistered = [] {
    for (Kind kind : { Kind::Png, Kind::ProgressiveJpeg, Kind::InterlacedPng }) {
        for (int cores : { 1, 2 }) {
            std::string name = std::string("BM_ServerPictures/") + nameOf(kind) + "/cores:" + std::to_string(cores);
            benchmark::RegisterBenchmark(name.c_str(), BM_ServerPictures, kind, cores)
                ->Iterations(1)
                ->Repetitions(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", bench::minimum)
                ->ComputeStatistics("max", bench::maximum);
        }
    }
    return true;
}();

}
