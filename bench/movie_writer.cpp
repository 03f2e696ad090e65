// Encoding speed of the recorder's movie writer: the same 10 s of 640 x 1136 frames (24 a
// second, moving blocks under a red band) through our writer, through the ffmpeg command
// line with the same x264 settings, and read from an X display plus encoded as the
// recorder does. Run pinned to two cores: taskset -c 0,1 bench_movie_writer.

#include "kit/display/DisplaySurface.h"
#include "kit/display/TestFramebuffer.h"
#include "kit/display/XDisplayFramebuffer.h"
#include "kit/media/MovieWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kFrames = 240;

void paint(std::uint8_t* pixels, int bytesPerRow, int frame)
{
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * bytesPerRow);
        for (int x = 0; x < kWidth; ++x) {
            if (y < 200) {
                row[x] = 0xffff0000u;
                continue;
            }
            // Blocks that drift sideways and change colour slowly: motion the encoder can
            // predict, as in a game, rather than noise.
            unsigned bx = static_cast<unsigned>(x + frame * 4) / 16, by = static_cast<unsigned>(y) / 16;
            unsigned colour = (bx * 104729u + by * 1299709u + static_cast<unsigned>(frame / 12) * 7919u) * 2654435761u;
            row[x] = 0xff000000u | (colour >> 8);
        }
    }
}

const std::vector<std::uint8_t>& frames()
{
    static const std::vector<std::uint8_t> all = [] {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kFrames) * kWidth * kHeight * 4);
        for (int f = 0; f < kFrames; ++f)
            paint(pixels.data() + static_cast<std::size_t>(f) * kWidth * kHeight * 4, kWidth * 4, f);
        return pixels;
    }();
    return all;
}

std::filesystem::path workDirectory()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "zun-bench-movie";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

kit::MovieWriterSettings settings()
{
    kit::MovieWriterSettings s;
    s.width = kWidth;
    s.height = kHeight;
    return s;
}

// The raw frames both encoders read, written once.
const std::filesystem::path& rawFrames()
{
    static const std::filesystem::path raw = [] {
        auto path = workDirectory() / "frames.bgra";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(frames().data()), static_cast<std::streamsize>(frames().size()));
        return path;
    }();
    return raw;
}

// Reads the raw file frame by frame, as the command line does, and encodes it.
void OurWriter(benchmark::State& state)
{
    std::vector<char> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
    (void)rawFrames(); // Painted and written before the clock runs.
    for (auto _ : state) {
        std::ifstream in(rawFrames(), std::ios::binary);
        auto writer = kit::MovieWriter::create(workDirectory() / "ours.mp4", settings());
        if (!writer) {
            state.SkipWithError(writer.error().message.c_str());
            return;
        }
        for (std::int64_t f = 0; in.read(frame.data(), static_cast<std::streamsize>(frame.size())); ++f)
            (void)(*writer)->appendFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), kWidth * 4, f);
        (void)(*writer)->finishWriting();
    }
    state.counters["realtime_x"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// The whole command per iteration, process start included.
void FfmpegCommandLine(benchmark::State& state)
{
    (void)rawFrames();
    std::string command = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt bgra -s 640x1136 -r 24 -i '"
        + rawFrames().string()
        + "' -c:v libx264 -preset veryfast -profile:v main -level 4.1 -b:v 5000k -g 24 -bf 0 -pix_fmt yuv420p"
          " -video_track_timescale 24 -movie_timescale 24 '"
        + (workDirectory() / "ffmpeg.mp4").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the ffmpeg command line failed (is ffmpeg installed?)");
            return;
        }
    }
    state.counters["realtime_x"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// What the recorder does per frame: read the display into its surface, then append.
// The X display when $DISPLAY is set (run under Xvfb), else a painted test framebuffer.
void CaptureAndEncode(benchmark::State& state)
{
    std::unique_ptr<kit::Framebuffer> framebuffer;
    // The label says what was read: the X display only when it opened, painted frames
    // otherwise, with the reason the display could not be read on stderr.
    std::string source = "painted frames";
    if (const char* display = std::getenv("DISPLAY")) {
        if (auto opened = kit::XDisplayFramebuffer::open()) {
            framebuffer = std::move(*opened);
            source = std::string("X display ") + display;
        } else {
            std::fprintf(stderr, "CaptureAndEncode: the display %s could not be read (%s); painting frames instead\n",
                display, opened.error().message.c_str());
            source = "painted frames (the display did not open)";
        }
    }
    if (!framebuffer) {
        framebuffer = std::make_unique<kit::TestFramebuffer>([](kit::DisplaySurface& surface, std::int64_t index) {
            paint(surface.baseAddress(), surface.bytesPerRow(), static_cast<int>(index % kFrames));
            return true;
        });
    }
    state.SetLabel(source);
    kit::DisplaySurface surface(kWidth, kHeight);
    for (auto _ : state) {
        auto writer = kit::MovieWriter::create(workDirectory() / "captured.mp4", settings());
        if (!writer) {
            state.SkipWithError(writer.error().message.c_str());
            return;
        }
        for (int f = 0; f < kFrames; ++f) {
            // A frame that could not be read or written fails the row rather than timing less work.
            auto read = framebuffer->transferInto(surface);
            if (!read) {
                state.SkipWithError(("reading a frame failed: " + read.error().message).c_str());
                return;
            }
            if (auto appended = (*writer)->appendFrame(surface.baseAddress(), surface.bytesPerRow(), f); !appended) {
                state.SkipWithError(("encoding a frame failed: " + appended.error().message).c_str());
                return;
            }
        }
        if (auto finished = (*writer)->finishWriting(); !finished) {
            state.SkipWithError(("finishing the movie failed: " + finished.error().message).c_str());
            return;
        }
    }
    state.counters["realtime_x"] = benchmark::Counter(10.0 * state.iterations(), benchmark::Counter::kIsRate);
}

}

// Alternating runs of the two, so that a change in the machine's load hits both alike.
BENCHMARK(OurWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FfmpegCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(OurWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FfmpegCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(CaptureAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
