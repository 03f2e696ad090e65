#pragma once
// The main of a benchmark program whose benchmarks compare like with like: their runs are
// interleaved in random order unless the command line says otherwise, so that the
// machine's load falls on all of them alike.

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

inline int runInterleaved(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
