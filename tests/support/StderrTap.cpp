#include "support/StderrTap.h"

#include "support/Pipe.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zun::test {

StderrTap::StderrTap()
{
    int ends[2];
    if (!openPipe(ends))
        return;
    if (!openPipe(m_stop)) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    m_readEnd = ends[0];
    ::fcntl(m_readEnd, F_SETFL, ::fcntl(m_readEnd, F_GETFL) | O_NONBLOCK);
    m_reader = std::thread([this] { pass(); });
}

// Reads until the tap ends. A child started meanwhile holds the pipe's write end as its
// own standard error, so the end of the tap is told through a pipe of its own rather than
// by the end of that one.
void StderrTap::pass()
{
    std::string partial;
    char buffer[4096];
    bool stopping = false;
    while (true) {
        ssize_t got = ::read(m_readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN) {
            if (stopping)
                break;
            pollfd waits[2] = { { m_readEnd, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
            ::poll(waits, 2, -1);
            stopping = (waits[1].revents & (POLLIN | POLLHUP)) != 0;
            continue;
        }
        if (got <= 0)
            break;
        // Passed on at once, so that a crash report reaches the console before the abort.
        for (ssize_t written = 0; written < got;) {
            ssize_t n = ::write(m_saved, buffer + written, static_cast<size_t>(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        partial.append(buffer, static_cast<size_t>(got));
        std::size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
    }
}

StderrTap::~StderrTap()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_stop[1]);
    m_reader.join();
    ::close(m_stop[0]);
    ::close(m_readEnd);
    ::close(m_saved);
}

std::vector<std::string> StderrTap::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

int StderrTap::count(const std::string& text) const
{
    int n = 0;
    for (const auto& line : lines())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

}
