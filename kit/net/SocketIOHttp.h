#pragma once
// The Socket.IO client's plain HTTP: one libcurl transfer at a time, for the handshakes
// and the long-polling transport. A transfer runs on the calling thread and can be woken
// from any other thread, so that closing a connection never waits for a slow server.

#include "kit/net/SocketIOStallWatch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kit::socketio {

struct HttpResult {
    // The libcurl result code (CURLE_OK is 0) and the HTTP status of the answer.
    int curlCode = 0;
    long status = 0;
    std::string body;
    // Set when the answer passed kSocketIOMaxFrameBytes and the transfer was ended, with
    // the bytes it had come to then.
    bool tooLarge = false;
    std::size_t seenBytes = 0;
    // Why the transfer was cut off for a stall (the curl code then says it timed out).
    std::optional<std::string> stalled;

    [[nodiscard]] bool transferred() const { return curlCode == 0; }
    [[nodiscard]] bool ok() const { return transferred() && status == 200; }
    [[nodiscard]] bool timedOut() const;
    // libcurl's words for the transfer's result ("No error" for a finished transfer).
    [[nodiscard]] std::string transferMessage() const;
    // Why a transfer that is not ok() failed.
    [[nodiscard]] std::string failureReason() const;
};

// Takes the body of a 200 answer as it arrives, in place of HttpResult::body, which then
// stays empty: `begin` once with the length the answer gives (none when it gives none),
// then `take` with each piece.
struct BodySink {
    std::function<void(std::optional<std::uint64_t> length)> begin;
    std::function<void(std::string_view bytes)> take;
    // Asked before each piece: false pauses the transfer, the piece kept by libcurl, until
    // it answers true again; the runner asks again at its checks and when woken. A paused
    // transfer is not cut off for its stall. None takes every piece.
    std::function<bool()> mayTake;
};

class CurlRunner {
public:
    CurlRunner();
    ~CurlRunner();
    CurlRunner(const CurlRunner&) = delete;
    CurlRunner& operator=(const CurlRunner&) = delete;

    // A GET, or a text POST when `postBody` is given, within `limits`. Gives up at once,
    // as aborted, once `stop` is set and the runner woken. With a sink the body of a 200
    // answer goes to it instead of into the result.
    [[nodiscard]] HttpResult perform(const std::string& url, const std::string* postBody, const TransferLimits& limits,
        const std::atomic<bool>& stop, const BodySink* sink = nullptr);

    // Makes a running transfer look at its stop flag; safe from any thread.
    void wakeup();

private:
    // libcurl's multi and easy handles (both are void in its headers).
    void* m_multi;
    void* m_easy;
    // The socket of the connection the runner keeps, or -1.
    int m_socket = -1;
};

}
