#pragma once
// Starting a node peer for the tests: the script runs as a child that dies with the test,
// its standard output comes back through a pipe, and the peer says "listening PORT" once it
// accepts connections.

#include "tests/support/Pipe.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace zun::test {

// Runs the command line `args` (node first); fills the child's pid and its output stream and answers the port it
// listens on, 0 when it never said so (the caller then stops the child).
inline int startNodePeer(std::vector<std::string> args, pid_t& pid, FILE*& output)
{
    int fds[2];
    if (!openPipe(fds))
        return 0;
    pid = ::fork();
    if (pid == 0) {
        // A test that aborts (the watchdog) must not leave its server running.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp("node", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    output = ::fdopen(fds[0], "r");
    char line[65536];
    while (output && std::fgets(line, sizeof line, output)) {
        if (std::strncmp(line, "listening ", 10) == 0)
            return std::atoi(line + 10);
    }
    return 0;
}

}
