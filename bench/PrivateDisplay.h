#pragma once
// A private X display for the benchmarks that open windows: the tests' private Xvfb,
// started at the first use and ended with the benchmark program.

#include "tests/support/PrivateXvfb.h"

#include <cstdio>
#include <memory>
#include <string>

// ":N" of the display; empty, with the reason on stderr, when Xvfb cannot start.
inline const std::string& privateDisplay()
{
    // Ended by the parent's exit; measuring children leave through _exit.
    static const std::unique_ptr<zun::test::PrivateXvfb> server = [] {
        std::string error;
        auto started = zun::test::PrivateXvfb::start(error, 800, 1200);
        if (!started)
            std::fprintf(stderr, "benchmark: no private display: %s\n", error.c_str());
        return started;
    }();
    static const std::string none;
    return server ? server->display() : none;
}
