// Decoding speed and smoothness of the movie player. The benchmark decodes and converts 10 s
// of 640 x 1136 H.264 (30 a second, moving blocks under a red band, as a recording looks)
// to the view's pixel format. More modes compare, time or watch the player alone:
//
//     bench_movie_player --compare ROUNDS      the player's decoding against the ffmpeg
//                                              command line (see compare below)
//     bench_movie_player --make FILE SECONDS [WIDTH HEIGHT]
//                                              writes such a movie (640 x 1136 by default)
//     bench_movie_player --decode FILE         decodes and converts every picture once
//     bench_movie_player --play FILE           plays it in real time and prints the
//                                              pictures shown and dropped
//
// Run pinned to two cores: taskset -c 0,1 bench_movie_player --play FILE.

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
#include <fcntl.h>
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
// Every run's result is checked: this program prints how many pictures it decoded and
// converted, ffmpeg (-progress) how many frames it converted (-pix_fmt bgra) and wrote to
// nothing. A round's ratio is the player's time over ffmpeg's, both for the time that passed
// and for the processor time the process took (user and system, all its threads), which
// other work on a shared machine disturbs less.
struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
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
        ::sched_setaffinity(0, sizeof cores, &cores);
        ::dup2(ends[1], 1);
        int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 2);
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

// The last "frame=N" of ffmpeg's progress report, -1 without one.
long long framesReported(const std::string& progress)
{
    auto at = progress.rfind("frame=");
    return at == std::string::npos ? -1 : std::atoll(progress.c_str() + at + 6);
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
    for (Size size : { Size { 1080, 1920 }, Size { 640, 1136 } }) {
        std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        auto movie = std::filesystem::temp_directory_path() / ("zun-bench-player-10s-" + name + ".mp4");
        if (!std::filesystem::exists(movie) && !makeMovie(movie, 10, size.width, size.height))
            return 1;
        const std::vector<std::string> ours { self, "--decode", movie.string() };
        const std::vector<std::string> theirs { "ffmpeg", "-v", "error", "-nostdin", "-progress", "pipe:1", "-i",
            movie.string(), "-pix_fmt", "bgra", "-f", "null", "-" };
        for (int coreCount : { 1, 2 }) {
            cpu_set_t cores;
            CPU_ZERO(&cores);
            for (int core = 0; core < coreCount; ++core)
                CPU_SET(core, &cores);
            auto check = [&](const Run& run, bool player) {
                long long frames = player ? std::atoll(run.output.c_str()) : framesReported(run.output);
                if (run.exited && frames == kFrames)
                    return true;
                std::fprintf(stderr, "%s on %s: %s, %lld pictures\n", player ? "the player" : "ffmpeg", name.c_str(),
                    run.exited ? "finished" : "failed", frames);
                return false;
            };
            if (!check(runProcess(ours, cores), true) || !check(runProcess(theirs, cores), false))
                return 1;
            std::vector<double> ratios, cpuRatios, oursSeconds, theirsSeconds;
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
                oursSeconds.push_back(player.seconds);
                theirsSeconds.push_back(ffmpeg.seconds);
            }
            std::printf("%s on %d core%s, %d rounds: player / ffmpeg time min %.3f median %.3f max %.3f, "
                        "processor time min %.3f median %.3f max %.3f (player median %.3f s, ffmpeg median %.3f s)\n",
                name.c_str(), coreCount, coreCount == 1 ? "" : "s", rounds, quantile(ratios, 0), quantile(ratios, 0.5),
                quantile(ratios, 1), quantile(cpuRatios, 0), quantile(cpuRatios, 0.5), quantile(cpuRatios, 1),
                quantile(oursSeconds, 0.5), quantile(theirsSeconds, 0.5));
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
        auto count = kit::MoviePlayback::decodeAllPictures(argv[2]);
        if (!count) {
            std::fprintf(stderr, "%s\n", count.error().message.c_str());
            return 1;
        }
        std::printf("%lld pictures\n", static_cast<long long>(*count));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--play")
        return play(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
