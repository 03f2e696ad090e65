#pragma once
// A private X display for the benchmarks that open windows: Xvfb on a display number that it
// picks free itself and reports once it takes connections, started at the first use and
// ended with the benchmark program.

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// ":N" of the display; empty when Xvfb cannot start.
class PrivateDisplay {
public:
    static const std::string& name()
    {
        static PrivateDisplay display;
        return display.m_name;
    }

private:
    PrivateDisplay()
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            std::string fd = std::to_string(ends[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1200x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        // Xvfb writes the number, then a new line, and dies when the pipe is closed in between:
        // the whole line is read.
        std::string number;
        char c = 0;
        while (m_pid > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ends[0]);
        if (c == '\n' && !number.empty())
            m_name = ":" + std::to_string(std::atoi(number.c_str()));
    }
    ~PrivateDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t m_pid = -1;
    std::string m_name;
};
