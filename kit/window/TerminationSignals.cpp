#include "kit/window/TerminationSignals.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kit {

namespace {

std::atomic<bool> g_requested { false };
// The handler writes a byte here; the waking thread reads it.
int g_wakeFds[2] = { -1, -1 };

void noteSignal(int signal)
{
    // A second request while the first is still waiting to be acted on (a main thread
    // stuck in a long job or in the shutdown) ends the program as the signal does by
    // default: a person pressing Ctrl-C again means it.
    if (g_requested.exchange(true)) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    int saved = errno;
    char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] auto written = ::write(g_wakeFds[1], &byte, 1);
    errno = saved;
}

// Wakes the main run loop for each signal, so that a window waiting for input takes the
// request at once. It blocks on the pipe for the rest of the process and is never joined.
void wakeMainLoop()
{
    char byte;
    for (;;) {
        auto got = ::read(g_wakeFds[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        RunLoop::main().post([] {});
    }
}

}

void TerminationSignals::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_wakeFds, O_CLOEXEC) != 0) {
            log("termination signals: no pipe; the signals end the program as they do by default");
            return;
        }
        ::fcntl(g_wakeFds[1], F_SETFL, ::fcntl(g_wakeFds[1], F_GETFL) | O_NONBLOCK);
        std::thread(wakeMainLoop).detach();
        struct sigaction action { };
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : { SIGTERM, SIGINT, SIGHUP })
            ::sigaction(signal, &action, nullptr);
    });
}

bool TerminationSignals::requested()
{
    return g_requested.load();
}

}
