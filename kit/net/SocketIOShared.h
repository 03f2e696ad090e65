#pragma once
// What the Socket.IO client shares with the threads of its session: the settings, the
// connection state, the events that wait for the connection and the acknowledgements
// that wait for the server. Everything in it is guarded by its mutex, which is held only
// to copy values in or out, never while calling out.

#include "kit/foundation/HandOverBound.h"
#include "kit/net/SocketIOClient.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kit {

namespace socketio {

// An event the app asked to send, with the id its acknowledgement waits under.
struct PendingEvent {
    std::string name;
    nlohmann::json args;
    std::optional<long> ackId;
};

}

struct SocketIOClient::Shared : std::enable_shared_from_this<SocketIOClient::Shared> {
    std::mutex mutex;
    std::weak_ptr<SocketIOClient> self;
    std::weak_ptr<SocketIOClientDelegate> delegate;
    double handshakeTimeout = 10;
    Transport preferred = Transport::WebSocket;
    SocketIOTransferBounds bounds;
    enum class State { Down, Connecting, Connected } state = State::Down;
    std::vector<socketio::PendingEvent> pending;
    std::map<long, Acknowledgement> acks;
    long nextAckId = 1;
    std::optional<Transport> transport;
    std::optional<Protocol> protocol;
    // What the sessions have handed to the main thread and it has not finished with. A new
    // one is made only when the bounds change: it outlives the sessions, as what one session
    // read may still wait when the next one reads.
    std::shared_ptr<HandOverBound> received
        = HandOverBound::create(kSocketIOMaxWaitingReports, kSocketIOMaxWaitingBytes);

    // Runs fn with the client and its delegate on the main thread, when both still exist.
    // Safe from any thread: it holds the shared state weakly until then, takes the lock
    // only to copy the two pointers out, and calls with the lock released.
    void report(std::function<void(SocketIOClient&, SocketIOClientDelegate&)> fn);
    // Hands an acknowledgement its arguments on the main thread, unless the client has
    // gone by then; the receipt counts it until then.
    void acknowledge(Acknowledgement acknowledgement, nlohmann::json args, HandOverBound::Receipt receipt);
};

}
