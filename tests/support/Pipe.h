#pragma once
// The pipes through which the tests and benchmarks talk with the processes they start
// (node peers, the JavaScript client, Xvfb, forked children). Every one of them is
// close-on-exec: a process started later must not inherit an end that is not its own, or
// the reader at the other end never sees end-of-file while that process lives (a client
// that waits for its standard input to close then waits for ever). A child given an end
// as its standard input or output gets it through dup2, whose copy is not close-on-exec;
// a child handed an end by its number keeps it with keepAcrossExec.
//
// Header-only, so that the benchmarks, which do not link the test support, use it too.

#include <fcntl.h>
#include <unistd.h>

namespace zun::test {

// pipe(2) with both ends close-on-exec; false when no pipe could be made.
[[nodiscard]] inline bool openPipe(int (&ends)[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

// In a forked child before exec: keeps this end open in the program it runs, for a program
// that is told the end's number (Xvfb's -displayfd).
inline bool keepAcrossExec(int fd)
{
    int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0;
}

}
