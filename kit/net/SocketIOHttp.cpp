#include "kit/net/SocketIOHttp.h"

#include "kit/net/CurlLibrary.h"
#include "kit/net/SocketIOClient.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace kit::socketio {

namespace {

// What the callbacks of one transfer share with the runner.
struct Receiving {
    CURL* easy;
    HttpResult& result;
    const BodySink* sink;
    bool sinkBegun = false;
    // Every byte of the answer so far, its headers included.
    std::uint64_t answerBytes = 0;
    // The final answer has begun: an interim one ("100 Continue") only says that the
    // server is ready to read.
    bool answerBegun = false;
    // The sink had all it takes and the transfer is paused.
    bool paused = false;
};

size_t takeHeader(char* data, size_t size, size_t count, void* target)
{
    auto& receiving = *static_cast<Receiving*>(target);
    std::string_view line(data, size * count);
    receiving.answerBytes += line.size();
    // "HTTP/1.1 100 Continue": the status's first digit follows the first space.
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        if (space == std::string_view::npos || space + 1 >= line.size() || line[space + 1] != '1')
            receiving.answerBegun = true;
    }
    return line.size();
}

size_t takeBody(char* data, size_t size, size_t count, void* target)
{
    auto& receiving = *static_cast<Receiving*>(target);
    auto& result = receiving.result;
    std::size_t length = size * count;
    receiving.answerBegun = true;
    long status = 0;
    curl_easy_getinfo(receiving.easy, CURLINFO_RESPONSE_CODE, &status);
    if (receiving.sink && status == 200 && receiving.sink->mayTake && !receiving.sink->mayTake()) {
        // libcurl keeps the piece and hands it over again once the transfer goes on.
        receiving.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    receiving.answerBytes += length;
    if (receiving.sink && status == 200) {
        if (!receiving.sinkBegun) {
            receiving.sinkBegun = true;
            curl_off_t declared = -1;
            curl_easy_getinfo(receiving.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
            receiving.sink->begin(declared >= 0 ? std::optional(static_cast<std::uint64_t>(declared)) : std::nullopt);
        }
        receiving.sink->take(std::string_view(data, length));
        return length;
    }
    if (result.body.size() + length > kSocketIOMaxFrameBytes) {
        // Taking less than was handed over ends the transfer at once.
        result.tooLarge = true;
        result.seenBytes = result.body.size() + length;
        return 0;
    }
    result.body.append(data, length);
    return length;
}

// The bytes of the body that reached the server over `socket`, and whether all of the
// request did. What libcurl has handed to the system is no measure of it: on a slow link
// the system's send buffer holds megabytes, and libcurl hands it nothing for minutes while
// it drains, so the bytes still in it are taken off.
std::pair<std::uint64_t, bool> sentAndDelivered(CURL* easy, int socket, curl_off_t toSend)
{
    curl_off_t handedOver = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &handedOver);
    int queued = 0;
    if (socket < 0 || ::ioctl(socket, SIOCOUTQ, &queued) != 0)
        queued = 0;
    // The queue also holds the request's head, which the count of the body leaves out.
    curl_off_t sent = std::max<curl_off_t>(0, handedOver - queued);
    return { static_cast<std::uint64_t>(sent), handedOver >= toSend && queued == 0 };
}

int noteSocket(void* runner, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN)
        *static_cast<int*>(runner) = socket;
    return CURL_SOCKOPT_OK;
}

int closeSocket(void* runner, curl_socket_t socket)
{
    auto& current = *static_cast<int*>(runner);
    if (current == socket)
        current = -1;
    return ::close(socket);
}

}

bool HttpResult::timedOut() const
{
    return curlCode == CURLE_OPERATION_TIMEDOUT;
}

std::string HttpResult::transferMessage() const
{
    if (stalled)
        return *stalled;
    if (tooLarge)
        return "the server's answer of at least " + std::to_string(seenBytes) + " bytes is larger than "
            + std::to_string(kSocketIOMaxFrameBytes) + " bytes and was refused";
    return curl_easy_strerror(static_cast<CURLcode>(curlCode));
}

std::string HttpResult::failureReason() const
{
    return !transferred() ? transferMessage() : "status " + std::to_string(status);
}

// The transfer goes through a multi handle, although there is only one, because only a
// multi handle can be woken from another thread while it waits. libcurl is first asked for
// here, when a connection is made, not when the client is: the program opens it then.
CurlRunner::CurlRunner()
    : m_multi((CurlLibrary::prepare(), curl_multi_init()))
    , m_easy(curl_easy_init())
{
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 1L);
}

CurlRunner::~CurlRunner()
{
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
}

HttpResult CurlRunner::perform(const std::string& url, const std::string* postBody, const TransferLimits& limits,
    const std::atomic<bool>& stop, const BodySink* sink)
{
    HttpResult result;
    Receiving receiving { m_easy, result, sink };
    curl_easy_reset(m_easy);
    curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (limits.deadlineSeconds > 0)
        curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(limits.deadlineSeconds, 0.001) * 1000));
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &takeBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &receiving);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &takeHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, &receiving);
    // The socket of the connection is watched for what it still holds; the runner keeps one
    // connection, so the socket last opened is the one a transfer uses.
    curl_easy_setopt(m_easy, CURLOPT_SOCKOPTFUNCTION, &noteSocket);
    curl_easy_setopt(m_easy, CURLOPT_SOCKOPTDATA, &m_socket);
    curl_easy_setopt(m_easy, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
    curl_easy_setopt(m_easy, CURLOPT_CLOSESOCKETDATA, &m_socket);
    curl_slist* headers = nullptr;
    curl_off_t toSend = 0;
    if (postBody) {
        headers = curl_slist_append(headers, "Content-Type: text/plain;charset=UTF-8");
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        toSend = static_cast<curl_off_t>(postBody->size());
    }
    std::optional<StallWatch> watch;
    std::chrono::milliseconds interval(1000);
    if (limits.stalls) {
        watch.emplace(*limits.stalls, limits.answerWaitSeconds, StallWatch::Clock::now());
        interval = watch->checkInterval();
    }
    curl_multi_add_handle(m_multi, m_easy);
    int running = 1;
    CURLcode code = CURLE_OK;
    while (true) {
        if (stop.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (receiving.paused && sink->mayTake()) {
            // The piece kept may be handed over at once, and may pause the transfer again.
            receiving.paused = false;
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
        }
        curl_multi_perform(m_multi, &running);
        if (running == 0)
            break;
        if (watch) {
            auto [sent, delivered] = sentAndDelivered(m_easy, m_socket, toSend);
            // The request is out and the server has not begun to answer: a long poll's wait,
            // or the time a server takes to read what reached it and act on it.
            bool waiting = delivered && !receiving.answerBegun;
            auto moved = sent + receiving.answerBytes;
            if (auto stall = watch->check(StallWatch::Clock::now(), moved, waiting, receiving.paused)) {
                result.stalled = std::move(stall);
                code = CURLE_OPERATION_TIMEDOUT;
                break;
            }
        }
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(interval.count()), nullptr);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && code == CURLE_OK)
            code = message->data.result;
    }
    result.curlCode = code;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &result.status);
    curl_multi_remove_handle(m_multi, m_easy);
    curl_slist_free_all(headers);
    return result;
}

void CurlRunner::wakeup()
{
    curl_multi_wakeup(m_multi);
}

}
