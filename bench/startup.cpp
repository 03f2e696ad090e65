// Start-up time of the program: from the fork that executes `zun --first-frame` to the line
// it prints once the shell's first frame is on the screen, beside `zun --version` timed the
// same way (to its output line), the floor that the dynamic loader and the process itself
// set. The two alternate in random order, so that the machine's load falls on both alike;
// read the minimum and the median. Each run starts a fresh process in the same home, after
// one run of each that fills the system's caches.
//
// The window needs a display: with DISPLAY unset the benchmark starts Xvfb on a free one
// (VirtualDisplay.h).
// ZUN_BENCH_PROGRAM=path times another build of the program (an older one, to compare).

#include "InterleavedMain.h"
#include "VirtualDisplay.h"
#include "tests/support/Pipe.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string program()
{
    if (const char* path = std::getenv("ZUN_BENCH_PROGRAM"); path && *path)
        return path;
    return ZUN_PROGRAM;
}

// Starts the program with its output on a pipe and returns the seconds until its first
// line of output arrived, or nothing when it ended without one or failed.
std::optional<double> timeToFirstLine(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (!zun::test::openPipe(pipeEnds))
        return std::nullopt;
    std::vector<char*> argv;
    std::string path = program();
    argv.push_back(path.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::optional<double> elapsed;
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1) {
        if (c == '\n') {
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return elapsed;
}

// A display for the window and a home of the benchmark's own, for the whole run.
class Environment {
public:
    Environment()
    {
        char pattern[] = "/tmp/zun-bench-startup-XXXXXX";
        if (::mkdtemp(pattern))
            m_home = pattern;
        ::setenv("ZUN_HOME", m_home.c_str(), 1);
    }

    ~Environment()
    {
        std::error_code ignored;
        if (!m_home.empty())
            std::filesystem::remove_all(m_home, ignored);
    }

    [[nodiscard]] bool ready() const { return m_display.ready(); }

private:
    std::string m_home;
    VirtualDisplay m_display { "bench_startup" };
};

Environment& environment()
{
    static Environment shared;
    return shared;
}

void timeProgram(benchmark::State& state, const std::vector<std::string>& arguments)
{
    if (!environment().ready()) {
        state.SkipWithError("no display for the window");
        return;
    }
    static bool warmedUp = false;
    if (!warmedUp) {
        warmedUp = true;
        (void)timeToFirstLine({ "--first-frame" });
        (void)timeToFirstLine({ "--version" });
    }
    for (auto _ : state) {
        auto seconds = timeToFirstLine(arguments);
        if (!seconds) {
            state.SkipWithError(("zun " + arguments.front() + " failed").c_str());
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

void BM_FirstFrame(benchmark::State& state)
{
    timeProgram(state, { "--first-frame" });
}

void BM_VersionFloor(benchmark::State& state)
{
    timeProgram(state, { "--version" });
}

double minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void configure(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Iterations(1)
        ->Repetitions(21)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", minimum)
        ->ComputeStatistics("max", maximum)
        ->ReportAggregatesOnly(true);
}

}

BENCHMARK(BM_FirstFrame)->Apply(configure);
BENCHMARK(BM_VersionFloor)->Apply(configure);

// The runs of both benchmarks are interleaved unless the command line says otherwise.
int main(int argc, char** argv)
{
    return runInterleaved(argc, argv);
}
