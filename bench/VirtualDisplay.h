#pragma once
// A display for the benchmarks that run the program in its window: the desktop's when
// DISPLAY is set, else an Xvfb on a free display number, which keeps running between
// clients as a desktop's display does (-noreset; otherwise the server starts over each
// time its last client leaves, and the next program to connect waits tens of milliseconds
// for that). The program refuses SDL's invisible drivers, so SDL_VIDEODRIVER is unset.
// Stopped when the object ends.

#include "tests/support/Pipe.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* who)
    {
        ::unsetenv("SDL_VIDEODRIVER");
        if (!std::getenv("DISPLAY"))
            start(who);
    }
    ~VirtualDisplay()
    {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    [[nodiscard]] bool ready() const { return std::getenv("DISPLAY") != nullptr; }

private:
    void start(const char* who)
    {
        int pipeEnds[2];
        if (!zun::test::openPipe(pipeEnds))
            return;
        m_server = ::fork();
        if (m_server == 0) {
            ::close(pipeEnds[0]);
            zun::test::keepAcrossExec(pipeEnds[1]);
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
                ::dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(pipeEnds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1400x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        std::string number;
        char c = 0;
        while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeEnds[0]);
        if (number.empty()) {
            std::fprintf(stderr, "%s: no DISPLAY and Xvfb did not start\n", who);
            return;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    pid_t m_server = -1;
};
