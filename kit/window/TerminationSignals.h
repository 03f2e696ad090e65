#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) as a request to quit, in place of the
// phone's system ending an app: the desktop window takes the request at its next turn on
// the main thread and closes as its close button does, so that the program ends through
// its own orderly shutdown instead of wherever the signal found it. A main thread busy
// with a long job quits once the job is done, and the quit may wait a while for work the
// app must not lose (Application::terminate). The handler only notes the signal and wakes
// a thread of its own, which wakes the main run loop; nothing else runs in the handler.

namespace kit {

class TerminationSignals {
public:
    // Installs the handlers; later calls do nothing. Until then the signals end the
    // process as they do by default.
    static void install();
    // Whether a termination signal arrived since the handlers were installed.
    [[nodiscard]] static bool requested();
};

}
