#pragma once
// The Socket.IO client's plain HTTP: one libcurl transfer at a time, for the handshakes
// and the long-polling transport. A transfer runs on the calling thread and can be woken
// from any other thread, so that closing a connection never waits for a slow server.

#include <atomic>
#include <cstddef>
#include <string>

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

    [[nodiscard]] bool transferred() const { return curlCode == 0; }
    [[nodiscard]] bool ok() const { return transferred() && status == 200; }
    [[nodiscard]] bool timedOut() const;
    // libcurl's words for the transfer's result ("No error" for a finished transfer).
    [[nodiscard]] std::string transferMessage() const;
    // Why a transfer that is not ok() failed.
    [[nodiscard]] std::string failureReason() const;
};

class CurlRunner {
public:
    CurlRunner();
    ~CurlRunner();
    CurlRunner(const CurlRunner&) = delete;
    CurlRunner& operator=(const CurlRunner&) = delete;

    // A GET, or a text POST when `postBody` is given. Gives up at once, as aborted, once
    // `stop` is set and the runner woken.
    [[nodiscard]] HttpResult perform(
        const std::string& url, const std::string* postBody, double timeoutSeconds, const std::atomic<bool>& stop);

    // Makes a running transfer look at its stop flag; safe from any thread.
    void wakeup();

private:
    // libcurl's multi and easy handles (both are void in its headers).
    void* m_multi;
    void* m_easy;
};

}
