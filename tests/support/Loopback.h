#pragma once
// A listening socket on 127.0.0.1 at a free port, for the small servers that tests and
// benchmarks write themselves when they must control every byte of an answer.
//
// Header-only, so that the benchmarks, which do not link the test support, use it too.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zun::test {

// The listening socket, with its port in `port`; -1 when none could be made.
[[nodiscard]] inline int listenOnLoopback(int& port, int backlog = 16)
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, backlog) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

}
