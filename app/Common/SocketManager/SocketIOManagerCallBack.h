#pragma once
// The receiver of everything the real-time channel learns: connects, disconnects, errors,
// received chat messages and the result of every sent message. Every operation is
// optional; the ones the channel only sends "when implemented" are asked for through
// responds…() so that a receiver says explicitly which of them it answers.

#include "kit/foundation/Error.h"

#include <nlohmann/json_fwd.hpp>

namespace zun {

class SocketIOManagerCallBack {
public:
    virtual ~SocketIOManagerCallBack() = default;

    virtual void SocketIOManagerDidConnect() { }
    virtual void SocketIOManagerDidLogin() { }
    virtual void SocketIOManagerDidLoginError() { }
    virtual void SocketIOManagerDidDisconnect() { }
    virtual void SocketIOManagerDidSendMessage(const nlohmann::json& /*message*/) { }
    virtual void SocketIOManagerFailSendMessage(const nlohmann::json& /*message*/) { }
    virtual void SocketIOManagerDidReceiveError(const kit::Error& /*error*/) { }
    virtual void SocketIOManagerDidReceiveMessage(const nlohmann::json& /*message*/) { }

    // Whether the receiver implements the optional callbacks the channel asks about.
    [[nodiscard]] virtual bool respondsToDidConnect() const { return false; }
    [[nodiscard]] virtual bool respondsToDidDisconnect() const { return false; }
    [[nodiscard]] virtual bool respondsToDidReceiveError() const { return false; }
    [[nodiscard]] virtual bool respondsToDidReceiveMessage() const { return false; }
};

}
