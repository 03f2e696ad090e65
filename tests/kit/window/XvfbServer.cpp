/*
 * Starts Xvfb with -displayfd, so the server picks its own display number and writes it to fd 3
 * once it listens. The parent reads that number from a pipe and keeps the pid and ":N" for the
 * object's lifetime. The destructor sends SIGTERM and reaps the child.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zun::test {

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& error)
{
    int fds[2];
    // Both ends are close-on-exec, but the dup2 copy on fd 3 is not, so only fd 3 reaches Xvfb.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // The server writes its display number to fd 3 once it listens, so no polling and no
    // guessing of a free number is needed.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args { "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
        "-noreset" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return end of file if Xvfb exits without writing.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        error = std::string("cannot start Xvfb: ") + std::strerror(spawned);
        return nullptr;
    }
    std::string number;
    char c = 0;
    // Reads byte by byte up to the newline, so "99\n" gives display ":99".
    for (;;) {
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    // No digits means Xvfb failed, so it is killed and reaped before returning null.
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        error = "Xvfb exited without a display";
        return nullptr;
    }
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

XvfbServer::XvfbServer(pid_t pid, std::string display)
    : m_pid(pid)
    , m_display(std::move(display))
{
}

XvfbServer::~XvfbServer()
{
    kill(m_pid, SIGTERM);
    // Retries a waitpid interrupted by a signal so the child is always reaped.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) { }
}

}
