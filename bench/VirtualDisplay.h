#pragma once
// A display for the benchmarks that run the program in its window: the desktop's when
// DISPLAY is set, else the tests' private Xvfb on a free display number (which keeps running
// between clients, as a desktop's display does). The program refuses SDL's invisible
// drivers, so SDL_VIDEODRIVER is unset. Stopped when the object ends.

#include "tests/support/PrivateXvfb.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* who)
    {
        ::unsetenv("SDL_VIDEODRIVER");
        if (std::getenv("DISPLAY"))
            return;
        std::string error;
        m_server = zun::test::PrivateXvfb::start(error, 1280, 1400);
        if (!m_server) {
            std::fprintf(stderr, "%s: no DISPLAY and %s\n", who, error.c_str());
            return;
        }
        ::setenv("DISPLAY", m_server->display().c_str(), 1);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    [[nodiscard]] bool ready() const { return std::getenv("DISPLAY") != nullptr; }

private:
    std::unique_ptr<zun::test::PrivateXvfb> m_server;
};
