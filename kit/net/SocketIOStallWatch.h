#pragma once
// What ends a transfer of the Socket.IO client's plain HTTP besides its success: a stall,
// never its length. A long-polling request that carries a large message over a slow link
// goes on for as long as its bytes keep moving; one that falls silent, or moves slower
// than a floor (a server that drips a byte now and then), is cut off with a reason that
// says which. The watch is plain arithmetic on the times and byte counts it is shown, so
// that its rules can be checked without a network.

#include "kit/net/SocketIOClient.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kit::socketio {

// The limits of one transfer.
struct TransferLimits {
    // The stalls that end it; none for a transfer that only has a deadline.
    std::optional<SocketIOTransferBounds> stalls;
    // Seconds the server may take to begin its answer once the request is out: a long
    // poll waits silently by design until the server has something to say.
    double answerWaitSeconds = 0;
    // Seconds for the whole transfer (the handshake's share of the connect's time); 0 for
    // none.
    double deadlineSeconds = 0;
};

class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    StallWatch(SocketIOTransferBounds bounds, double answerWaitSeconds, Clock::time_point start);

    // Looks at the transfer at `now`: `moved` is every byte sent or received so far, and
    // `waiting` says that the request is out and no byte of the answer has come. `held`
    // says that the receiver has paused the transfer, having all it takes for now: no
    // stall is counted meanwhile, and silence and rate are measured afresh after it. Answers
    // why the transfer must end, or none while it may go on.
    [[nodiscard]] std::optional<std::string> check(
        Clock::time_point now, std::uint64_t moved, bool waiting, bool held = false);

    // How long the transfer may go unlooked at: a fraction of the shortest bound, so that
    // a stall is seen soon after its bound passes.
    [[nodiscard]] std::chrono::milliseconds checkInterval() const;

private:
    SocketIOTransferBounds m_bounds;
    double m_answerWaitSeconds;
    std::uint64_t m_moved = 0;
    Clock::time_point m_lastMove;
    bool m_waiting = false;
    bool m_held = false;
    Clock::time_point m_waitStart;
    // The stretch over which the rate is measured, restarted after each wait.
    Clock::time_point m_windowStart;
    std::uint64_t m_windowMoved = 0;
};

}
