// Decoding speed and smoothness of the movie player. The benchmark decodes and converts 10 s
// of 640 x 1136 H.264 (30 a second, moving blocks under a red band, as a recording looks)
// to the view's pixel format. More modes compare, time or watch the player alone:
//
//     bench_movie_player --compare ROUNDS      the player's decoding against the ffmpeg
//                                              command line (see compare below)
//     bench_movie_player --make FILE SECONDS [WIDTH HEIGHT]
//                                              writes such a movie (640 x 1136 by default)
//     bench_movie_player --decode FILE         decodes and converts every picture once and
//                                              prints how long that took
//     bench_movie_player --play FILE           plays it in real time and prints the
//                                              pictures shown and dropped
//
// Run pinned to two cores: taskset -c 0,1 bench_movie_player --play FILE. The comparison
// runs on the cores it is given: one core is the first of them, two cores the first two.

#include "kit/foundation/Clock.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/media/MoviePlayback.h"
#include "kit/media/MovieWriter.h"
#include "kit/ui/MoviePlayerController.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kFramesPerSecond = 30;

void paint(std::uint8_t* pixels, int frame, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * width * 4);
        for (int x = 0; x < width; ++x) {
            if (y < 200) {
                row[x] = 0xffff0000u;
                continue;
            }
            unsigned bx = static_cast<unsigned>(x + frame * 4) / 16, by = static_cast<unsigned>(y) / 16;
            unsigned colour = (bx * 104729u + by * 1299709u + static_cast<unsigned>(frame / 12) * 7919u) * 2654435761u;
            row[x] = 0xff000000u | (colour >> 8);
        }
    }
}

bool makeMovie(const std::filesystem::path& path, double seconds, int width = kWidth, int height = kHeight)
{
    kit::MovieWriterSettings settings;
    settings.width = width;
    settings.height = height;
    settings.timeScale = kFramesPerSecond;
    settings.maxKeyFrameInterval = kFramesPerSecond * 2;
    settings.averageBitRate = 2'000'000;
    auto writer = kit::MovieWriter::create(path, settings);
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().message.c_str());
        return false;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    int frames = static_cast<int>(seconds * kFramesPerSecond);
    for (int f = 0; f < frames; ++f) {
        paint(pixels.data(), f, width, height);
        if (!(*writer)->appendFrame(pixels.data(), width * 4, f))
            return false;
    }
    return bool((*writer)->finishWriting());
}

int play(const std::string& path)
{
    kit::Clock::useSystem();
    auto& loop = kit::RunLoop::main();
    auto player = kit::MoviePlayerController::create();
    bool finished = false;
    kit::NotificationCenter::defaultCenter().addObserver(nullptr,
        kit::MoviePlayerController::kPlaybackDidFinishNotification, [&](const kit::Notification&) { finished = true; });
    player->setContentURL("file://" + std::filesystem::absolute(path).string());
    player->play();
    loop.runUntil([&] { return finished; }, 600);
    std::printf("duration %.2f s, pictures shown %lld, dropped %lld%s\n", player->duration(),
        static_cast<long long>(player->framesShown()), static_cast<long long>(player->framesDropped()),
        player->lastError() ? (" error: " + player->lastError()->message).c_str() : "");
    return finished ? 0 : 1;
}

const std::filesystem::path& benchMovie()
{
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "zun-bench-player-10s.mp4";
        if (!std::filesystem::exists(p))
            makeMovie(p, 10);
        return p;
    }();
    return path;
}

void BM_DecodeAndConvert10Seconds(benchmark::State& state)
{
    const auto& path = benchMovie();
    for (auto _ : state) {
        auto count = kit::MoviePlayback::decodeAllPictures(path.string());
        if (!count || *count != 10 * kFramesPerSecond)
            state.SkipWithError("the movie did not decode whole");
    }
}
BENCHMARK(BM_DecodeAndConvert10Seconds)->Unit(benchmark::kMillisecond);

// The player's decoding against ffmpeg's, like with like: each is a whole process started
// the same way (fork and exec, no shell) on the same file and the same cores, the two one
// after the other with their order swapped every round, after one unmeasured run of each.
// Both decode on as many threads as they have cores and convert every picture to BGRA at its
// size. Every run's result is checked: this program prints how many pictures it decoded and
// converted, ffmpeg (-progress) how many frames it converted (-pix_fmt bgra) and wrote to
// nothing. A round's ratio is the player's time over ffmpeg's, both for the time that passed
// and for the processor time the process took (user and system, all its threads), which
// other work on a shared machine disturbs less.
//
// A whole process also pays for loading its libraries, which has nothing to do with
// decoding and differs between the two programs (a few percent of a run). So each also
// reports the decoding alone, measured inside it the same way: this program from before it
// opens the file to after the last picture, ffmpeg (-benchmark) from after it opened the file
// to after the last frame.
struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    // As measured inside the process, around the decoding alone.
    double innerSeconds = 0;
    double innerCpuSeconds = 0;
    std::string output;
    bool exited = false;
};

Run runProcess(const std::vector<std::string>& args, const cpu_set_t& cores)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        if (::sched_setaffinity(0, sizeof cores, &cores) != 0)
            ::_exit(126);
        ::dup2(ends[1], 1);
        ::dup2(ends[1], 2);
        ::close(ends[0]);
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    Run run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The number after the last "key=" in a report, -1 without one.
double valueAfter(const std::string& report, const std::string& key)
{
    auto at = report.rfind(key);
    return at == std::string::npos ? -1 : std::atof(report.c_str() + at + key.size());
}

// The last "frame=N" of ffmpeg's progress report, -1 without one.
long long framesReported(const std::string& progress)
{
    auto at = progress.rfind("frame=");
    return at == std::string::npos ? -1 : std::atoll(progress.c_str() + at + 6);
}

// The cores this process may run on, in order, as its caller's taskset or cgroup left them.
std::vector<int> allowedCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed))
            cores.push_back(core);
    return cores;
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

int compare(int rounds)
{
    struct Size {
        int width, height;
    };
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    constexpr long long kFrames = 10 * kFramesPerSecond;
    // The children run on the caller's cores, never on others: one core is the first of them,
    // two cores the first two; with a single core given there is no two-core comparison.
    const std::vector<int> given = allowedCores();
    if (given.empty()) {
        std::perror("sched_getaffinity");
        return 1;
    }
    if (given.size() < 2)
        std::printf("only core %d was given: the two-core comparison is left out\n", given.front());
    for (Size size : { Size { 1080, 1920 }, Size { 640, 1136 } }) {
        std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        auto movie = std::filesystem::temp_directory_path() / ("zun-bench-player-10s-" + name + ".mp4");
        if (!std::filesystem::exists(movie) && !makeMovie(movie, 10, size.width, size.height))
            return 1;
        const std::vector<std::string> ours { self, "--decode", movie.string() };
        const std::vector<std::string> theirs { "ffmpeg", "-hide_banner", "-nostats", "-benchmark", "-nostdin",
            "-progress", "pipe:1", "-i", movie.string(), "-pix_fmt", "bgra", "-f", "null", "-" };
        for (int coreCount : { 1, 2 }) {
            if (static_cast<std::size_t>(coreCount) > given.size())
                break;
            cpu_set_t cores;
            CPU_ZERO(&cores);
            std::string coreNames;
            for (int i = 0; i < coreCount; ++i) {
                CPU_SET(given[static_cast<std::size_t>(i)], &cores);
                coreNames += (i ? "," : "") + std::to_string(given[static_cast<std::size_t>(i)]);
            }
            auto check = [&](Run& run, bool player) {
                long long frames = player ? std::atoll(run.output.c_str()) : framesReported(run.output);
                if (player) {
                    run.innerSeconds = valueAfter(run.output, "decoding: time ");
                    run.innerCpuSeconds = valueAfter(run.output, "s, processor ");
                } else {
                    run.innerSeconds = valueAfter(run.output, "rtime=");
                    run.innerCpuSeconds = valueAfter(run.output, "utime=") + valueAfter(run.output, "stime=");
                }
                if (run.exited && frames == kFrames && run.innerSeconds > 0 && run.innerCpuSeconds > 0)
                    return true;
                std::fprintf(stderr, "%s on %s: %s, %lld pictures\n", player ? "the player" : "ffmpeg", name.c_str(),
                    run.exited ? "finished" : "failed", frames);
                return false;
            };
            if (Run warmOurs = runProcess(ours, cores), warmTheirs = runProcess(theirs, cores);
                !check(warmOurs, true) || !check(warmTheirs, false))
                return 1;
            std::vector<double> ratios, cpuRatios, innerRatios, innerCpuRatios, oursSeconds, theirsSeconds;
            for (int round = 0; round < rounds; ++round) {
                Run player, ffmpeg;
                if (round % 2 == 0) {
                    player = runProcess(ours, cores);
                    ffmpeg = runProcess(theirs, cores);
                } else {
                    ffmpeg = runProcess(theirs, cores);
                    player = runProcess(ours, cores);
                }
                if (!check(player, true) || !check(ffmpeg, false))
                    return 1;
                ratios.push_back(player.seconds / ffmpeg.seconds);
                cpuRatios.push_back(player.cpuSeconds / ffmpeg.cpuSeconds);
                innerRatios.push_back(player.innerSeconds / ffmpeg.innerSeconds);
                innerCpuRatios.push_back(player.innerCpuSeconds / ffmpeg.innerCpuSeconds);
                oursSeconds.push_back(player.seconds);
                theirsSeconds.push_back(ffmpeg.seconds);
            }
            auto spread = [](const std::vector<double>& values) {
                char text[64];
                std::snprintf(text, sizeof text, "min %.3f median %.3f max %.3f", quantile(values, 0),
                    quantile(values, 0.5), quantile(values, 1));
                return std::string(text);
            };
            std::printf("%s on %d core%s (%s), %d rounds, player / ffmpeg:\n"
                        "  whole process: time %s, processor time %s (player median %.3f s, ffmpeg median %.3f s)\n"
                        "  decoding alone: time %s, processor time %s\n",
                name.c_str(), coreCount, coreCount == 1 ? "" : "s", coreNames.c_str(), rounds, spread(ratios).c_str(),
                spread(cpuRatios).c_str(), quantile(oursSeconds, 0.5), quantile(theirsSeconds, 0.5),
                spread(innerRatios).c_str(), spread(innerCpuRatios).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--compare")
        return compare(std::max(1, std::atoi(argv[2])));
    if (argc == 4 && std::string(argv[1]) == "--make")
        return makeMovie(argv[2], std::atof(argv[3])) ? 0 : 1;
    if (argc == 6 && std::string(argv[1]) == "--make")
        return makeMovie(argv[2], std::atof(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--decode") {
        auto processorSeconds = [] {
            rusage usage {};
            ::getrusage(RUSAGE_SELF, &usage);
            auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
            return seconds(usage.ru_utime) + seconds(usage.ru_stime);
        };
        double processorBefore = processorSeconds();
        auto start = std::chrono::steady_clock::now();
        auto count = kit::MoviePlayback::decodeAllPictures(argv[2]);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double processor = processorSeconds() - processorBefore;
        if (!count) {
            std::fprintf(stderr, "%s\n", count.error().message.c_str());
            return 1;
        }
        std::printf("%lld pictures; decoding: time %.3f s, processor %.3f s\n", static_cast<long long>(*count), seconds,
            processor);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--play")
        return play(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
