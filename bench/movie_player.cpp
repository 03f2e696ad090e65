// Decoding speed and smoothness of the movie player. The benchmark decodes and converts 10 s
// of 640 x 1136 H.264 (30 a second, moving blocks under a red band, as a recording looks)
// to the view's pixel format, beside the ffmpeg command line doing the same conversion
// (ffmpeg -i FILE -pix_fmt bgra -f null -) on the same file. Three more modes time or
// watch the player alone:
//
//     bench_movie_player --make FILE SECONDS   writes such a movie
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

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kFramesPerSecond = 30;

void paint(std::uint8_t* pixels, int frame)
{
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * kWidth * 4);
        for (int x = 0; x < kWidth; ++x) {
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

bool makeMovie(const std::filesystem::path& path, double seconds)
{
    kit::MovieWriterSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.timeScale = kFramesPerSecond;
    settings.maxKeyFrameInterval = kFramesPerSecond * 2;
    settings.averageBitRate = 2'000'000;
    auto writer = kit::MovieWriter::create(path, settings);
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().message.c_str());
        return false;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    int frames = static_cast<int>(seconds * kFramesPerSecond);
    for (int f = 0; f < frames; ++f) {
        paint(pixels.data(), f);
        if (!(*writer)->appendFrame(pixels.data(), kWidth * 4, f))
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

void BM_FfmpegCommandLine10Seconds(benchmark::State& state)
{
    std::string command = "ffmpeg -v error -nostdin -i '" + benchMovie().string() + "' -pix_fmt bgra -f null -";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg is not installed or failed");
    }
}
BENCHMARK(BM_FfmpegCommandLine10Seconds)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--make")
        return makeMovie(argv[2], std::atof(argv[3])) ? 0 : 1;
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
