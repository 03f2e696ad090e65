#include "kit/net/SocketIOHttp.h"

#include "kit/net/CurlLibrary.h"
#include "kit/net/SocketIOClient.h"

#include <algorithm>
#include <curl/curl.h>

namespace kit::socketio {

namespace {

size_t appendBody(char* data, size_t size, size_t count, void* target)
{
    auto* result = static_cast<HttpResult*>(target);
    if (result->body.size() + size * count > kSocketIOMaxFrameBytes) {
        // Taking less than was handed over ends the transfer at once.
        result->tooLarge = true;
        result->seenBytes = result->body.size() + size * count;
        return 0;
    }
    result->body.append(data, size * count);
    return size * count;
}

}

bool HttpResult::timedOut() const
{
    return curlCode == CURLE_OPERATION_TIMEDOUT;
}

std::string HttpResult::transferMessage() const
{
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
}

CurlRunner::~CurlRunner()
{
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
}

HttpResult CurlRunner::perform(
    const std::string& url, const std::string* postBody, double timeoutSeconds, const std::atomic<bool>& stop)
{
    HttpResult result;
    curl_easy_reset(m_easy);
    curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(timeoutSeconds, 0.001) * 1000));
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &result);
    curl_slist* headers = nullptr;
    if (postBody) {
        headers = curl_slist_append(headers, "Content-Type: text/plain;charset=UTF-8");
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    curl_multi_add_handle(m_multi, m_easy);
    int running = 1;
    CURLcode code = CURLE_OK;
    while (true) {
        if (stop.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_perform(m_multi, &running);
        if (running == 0)
            break;
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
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
