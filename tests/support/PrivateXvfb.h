#pragma once
// A private Xvfb for tests and benchmarks alike: the server picks a free display number
// itself and reports it through -displayfd once it accepts connections, so that programs
// running side by side never collide and nothing polls for the display. Xvfb writes the
// number and its newline in two writes and ends when the second one fails, so the answer is
// read up to the newline before the pipe closes. The server keeps running between clients
// (-noreset), as a desktop's display does, so that each client does not wait for it to
// start over.
//
// Header-only, so that the benchmarks, which do not link the test support, use it too.
//
//     std::string error;
//     auto xvfb = zun::test::PrivateXvfb::start(error, 640, 1136);
//     if (!xvfb) ... error says why
//     setenv("DISPLAY", xvfb->display().c_str(), 1);

// Beside this header, so that the benchmarks find it from their own include root.
#include "Pipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace zun::test {

class PrivateXvfb {
public:
    // Starts a server with one screen of the size at 24 bits; none, with the reason in
    // error, when it cannot start or exits without a display.
    [[nodiscard]] static std::unique_ptr<PrivateXvfb> start(std::string& error, int width, int height)
    {
        int created[2];
        if (!openPipe(created)) {
            error = std::string("pipe: ") + std::strerror(errno);
            return nullptr;
        }
        // Both ends are moved above 3, so that handing the write end over as descriptor 3
        // of the child can neither be a no-op (which would leave it closed on exec) nor
        // close the other end.
        int ends[2] = { ::fcntl(created[0], F_DUPFD_CLOEXEC, 10), ::fcntl(created[1], F_DUPFD_CLOEXEC, 10) };
        ::close(created[0]);
        ::close(created[1]);
        if (ends[0] < 0 || ends[1] < 0) {
            error = std::string("fcntl: ") + std::strerror(errno);
            for (int fd : ends)
                if (fd >= 0)
                    ::close(fd);
            return nullptr;
        }
        // The server's own chatter goes nowhere, so that logs show only what the programs
        // around it say.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::vector<std::string> args { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
            "-noreset" };
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (spawned != 0) {
            ::close(ends[0]);
            error = std::string("cannot start Xvfb: ") + std::strerror(spawned);
            return nullptr;
        }
        // The read ends at the number's newline, or when the server exits without one.
        std::string number;
        char c = 0;
        for (;;) {
            ssize_t n = ::read(ends[0], &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
        ::close(ends[0]);
        std::unique_ptr<PrivateXvfb> server(new PrivateXvfb(pid, ":" + number));
        if (number.empty()) {
            error = "Xvfb exited without a display";
            return nullptr;
        }
        return server;
    }

    ~PrivateXvfb()
    {
        ::kill(m_pid, SIGTERM);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
    }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // ":N", as $DISPLAY holds it.
    [[nodiscard]] const std::string& display() const { return m_display; }

private:
    PrivateXvfb(pid_t pid, std::string display)
        : m_pid(pid)
        , m_display(std::move(display))
    {
    }

    pid_t m_pid;
    std::string m_display;
};

}
