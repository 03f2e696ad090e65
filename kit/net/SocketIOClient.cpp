#include "kit/net/SocketIOClient.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/SocketIOPacket.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace kit {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace {

Error socketError(int code, std::string message)
{
    return Error { "socketio", code, std::move(message) };
}

std::string dumpJson(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

long long nowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct HttpResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    [[nodiscard]] bool ok() const { return code == CURLE_OK && status == 200; }
    // Why a transfer that is not ok() failed.
    [[nodiscard]] std::string failureReason() const
    {
        return code != CURLE_OK ? curl_easy_strerror(code) : "status " + std::to_string(status);
    }
};

// One libcurl transfer at a time, through a multi handle so that another thread can
// wake it up and have it give up at once when the connection is being closed.
class CurlRunner {
public:
    CurlRunner()
        : m_multi(curl_multi_init())
        , m_easy(curl_easy_init())
    {
    }
    ~CurlRunner()
    {
        curl_easy_cleanup(m_easy);
        curl_multi_cleanup(m_multi);
    }
    CurlRunner(const CurlRunner&) = delete;
    CurlRunner& operator=(const CurlRunner&) = delete;

    HttpResult perform(
        const std::string& url, const std::string* postBody, double timeoutSeconds, const std::atomic<bool>& stop)
    {
        HttpResult result;
        curl_easy_reset(m_easy);
        curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(timeoutSeconds, 0.001) * 1000));
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlRunner::write);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &result.body);
        curl_slist* headers = nullptr;
        if (postBody) {
            headers = curl_slist_append(headers, "Content-Type: text/plain;charset=UTF-8");
            curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, postBody->data());
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
        }
        curl_multi_add_handle(m_multi, m_easy);
        int running = 1;
        result.code = CURLE_OK;
        while (true) {
            if (stop.load()) {
                result.code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_perform(m_multi, &running);
            if (running == 0)
                break;
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE && result.code == CURLE_OK)
                result.code = message->data.result;
        }
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &result.status);
        curl_multi_remove_handle(m_multi, m_easy);
        curl_slist_free_all(headers);
        return result;
    }

    // Safe from any thread.
    void wakeup() { curl_multi_wakeup(m_multi); }

private:
    static size_t write(char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }

    CURLM* m_multi;
    CURL* m_easy;
};

struct PendingEvent {
    std::string name;
    json args;
    std::optional<long> ackId;
};

}

struct SocketIOClient::Shared : std::enable_shared_from_this<SocketIOClient::Shared> {
    std::mutex mutex;
    std::weak_ptr<SocketIOClient> self;
    std::weak_ptr<SocketIOClientDelegate> delegate;
    double handshakeTimeout = 10;
    Transport preferred = Transport::WebSocket;
    enum class State { Down, Connecting, Connected } state = State::Down;
    std::vector<PendingEvent> pending;
    std::map<long, Acknowledgement> acks;
    long nextAckId = 1;
    std::optional<Transport> transport;
    std::optional<Protocol> protocol;

    // Runs fn with the client and its delegate on the main thread, when both still exist.
    void report(std::function<void(SocketIOClient&, SocketIOClientDelegate&)> fn)
    {
        std::weak_ptr<Shared> weak = weak_from_this();
        MainQueue::async([weak, fn = std::move(fn)] {
            auto shared = weak.lock();
            if (!shared)
                return;
            std::shared_ptr<SocketIOClient> client;
            std::shared_ptr<SocketIOClientDelegate> delegate;
            {
                std::lock_guard lock(shared->mutex);
                client = shared->self.lock();
                delegate = shared->delegate.lock();
            }
            if (client && delegate)
                fn(*client, *delegate);
        });
    }
};

// One connection attempt and the connection it becomes: the handshake, the transport,
// the packets and the heartbeats, all on the session's own thread (plus two libcurl
// threads for polling). It ends by reporting an error (the connect failed) or a
// disconnect (an established or forced-closed connection ended), exactly once.
class SocketIOClient::Session {
public:
    // Made with the shared state's mutex held, hence the settings as arguments.
    Session(std::shared_ptr<Shared> shared, std::string host, int port, double handshakeTimeout, Transport preferred)
        : m_shared(std::move(shared))
        , m_host(std::move(host))
        , m_port(port)
        , m_handshakeTimeout(handshakeTimeout)
        , m_preferred(preferred)
    {
    }

    ~Session()
    {
        abort();
        if (m_thread.joinable())
            m_thread.join();
        stopPolling();
    }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }

    [[nodiscard]] bool finished() const { return m_finished.load(); }

    // From any thread.
    void send(PendingEvent event)
    {
        asio::post(m_io, [this, event = std::move(event)] { sendEvent(event); });
    }

    // From any thread: a goodbye to the server, then the close.
    void close()
    {
        m_closing.store(true);
        m_handshakeRunner.wakeup();
        asio::post(m_io, [this] { goodbye(); });
    }

    // From any thread: stops everything at once, reporting nothing further.
    void abort()
    {
        m_silent.store(true);
        m_closing.store(true);
        m_handshakeRunner.wakeup();
        wakeThreads();
        asio::post(m_io, [this] { m_io.stop(); });
    }

private:
    // ---- the thread ----

    void run()
    {
        m_connectDeadline = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(static_cast<long long>(m_handshakeTimeout * 1000));
        auto handshakeError = handshake();
        if (m_closing.load()) {
            finish(std::nullopt);
            return;
        }
        if (handshakeError) {
            finish(handshakeError);
            return;
        }
        m_connectTimer.expires_at(m_connectDeadline);
        m_connectTimer.async_wait([this](const boost::system::error_code& error) {
            if (!error && !m_connected)
                finish(socketError(kSocketIOHandshakeTimedOut, "the connection was not up in time"));
        });
        bool useWebSocket = m_offersWebSocket && m_preferred == Transport::WebSocket;
        if (useWebSocket)
            openWebSocket();
        else if (m_offersPolling)
            openPolling();
        else
            finish(socketError(kSocketIOTransportFailed, "the server offers no transport that we speak"));
        // Packets that came with the 1.x handshake are read once a transport is chosen.
        auto early = std::move(m_earlyPackets);
        for (const auto& packet : early)
            asio::post(m_io, [this, packet] { onEnginePacket(packet); });
        auto guard = asio::make_work_guard(m_io);
        m_io.run();
    }

    [[nodiscard]] double secondsLeft() const
    {
        return std::chrono::duration<double>(m_connectDeadline - std::chrono::steady_clock::now()).count();
    }

    [[nodiscard]] std::string base() const { return "http://" + m_host + ":" + std::to_string(m_port); }

    std::optional<Error> handshake()
    {
        auto answer = m_handshakeRunner.perform(
            base() + "/socket.io/1/?t=" + std::to_string(nowMillis()), nullptr, secondsLeft(), m_stop);
        if (answer.code == CURLE_OPERATION_TIMEDOUT)
            return socketError(kSocketIOHandshakeTimedOut, "the handshake timed out");
        if (answer.code != CURLE_OK)
            return socketError(kSocketIOHandshakeFailed, std::string("handshake: ") + curl_easy_strerror(answer.code));
        if (answer.status == 200) {
            // "sid:heartbeat:close:transports"
            std::vector<std::string> parts;
            std::string_view rest = answer.body;
            for (int i = 0; i < 3; ++i) {
                auto colon = rest.find(':');
                if (colon == std::string_view::npos)
                    return socketError(kSocketIOHandshakeFailed, "handshake: unreadable answer");
                parts.emplace_back(rest.substr(0, colon));
                rest.remove_prefix(colon + 1);
            }
            parts.emplace_back(rest);
            if (parts[0].empty())
                return socketError(kSocketIOHandshakeFailed, "handshake: no session id");
            m_protocol = Protocol::V09;
            m_sid = parts[0];
            m_heartbeatTimeout = std::atof(parts[1].c_str());
            m_offersWebSocket = parts[3].find("websocket") != std::string::npos;
            m_offersPolling = parts[3].find("xhr-polling") != std::string::npos;
            return std::nullopt;
        }
        // A server that refuses the 0.9 handshake may speak 1.x.
        answer = m_handshakeRunner.perform(
            base() + "/socket.io/?EIO=3&transport=polling&b64=1&t=" + std::to_string(nowMillis()), nullptr,
            secondsLeft(), m_stop);
        if (answer.code == CURLE_OPERATION_TIMEDOUT)
            return socketError(kSocketIOHandshakeTimedOut, "the handshake timed out");
        if (!answer.ok())
            return socketError(kSocketIOHandshakeFailed,
                "handshake refused (" + std::to_string(answer.status) + ", " + curl_easy_strerror(answer.code) + ")");
        auto packets = SocketIOPacket::splitEnginePayload(answer.body);
        if (!packets || packets->empty() || !(*packets)[0].starts_with('0'))
            return socketError(kSocketIOHandshakeFailed, "handshake: unreadable answer");
        auto open = json::parse((*packets)[0].substr(1), nullptr, false);
        if (!open.is_object() || !open.contains("sid") || !open["sid"].is_string())
            return socketError(kSocketIOHandshakeFailed, "handshake: unreadable answer");
        auto milliseconds = [&open](const char* key, double fallback) {
            auto it = open.find(key);
            return it != open.end() && it->is_number() ? it->get<double>() : fallback;
        };
        m_protocol = Protocol::V1;
        m_sid = open["sid"].get<std::string>();
        m_pingInterval = milliseconds("pingInterval", 25000) / 1000.0;
        m_heartbeatTimeout = m_pingInterval + milliseconds("pingTimeout", 60000) / 1000.0;
        m_offersPolling = true;
        m_offersWebSocket = false;
        if (open.contains("upgrades") && open["upgrades"].is_array())
            for (const auto& upgrade : open["upgrades"])
                if (upgrade == "websocket")
                    m_offersWebSocket = true;
        m_earlyPackets.assign(packets->begin() + 1, packets->end());
        return std::nullopt;
    }

    void setTransport(Transport transport)
    {
        m_transport = transport;
        std::lock_guard lock(m_shared->mutex);
        m_shared->transport = transport;
        m_shared->protocol = m_protocol;
    }

    // ---- WebSocket ----

    void openWebSocket()
    {
        setTransport(Transport::WebSocket);
        m_ws = std::make_unique<websocket::stream<beast::tcp_stream>>(m_io);
        tcp::resolver resolver(m_io);
        boost::system::error_code error;
        auto endpoints = resolver.resolve(m_host, std::to_string(m_port), error);
        if (error) {
            webSocketFailed(error.message());
            return;
        }
        auto& layer = beast::get_lowest_layer(*m_ws);
        layer.expires_at(m_connectDeadline);
        layer.async_connect(endpoints, [this](const boost::system::error_code& error, const tcp::endpoint&) {
            if (error) {
                webSocketFailed(error.message());
                return;
            }
            beast::get_lowest_layer(*m_ws).expires_never();
            m_ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            m_ws->text(true);
            std::string path = m_protocol == Protocol::V09 ? "/socket.io/1/websocket/" + m_sid
                                                           : "/socket.io/?EIO=3&transport=websocket&sid=" + m_sid;
            m_ws->async_handshake(
                m_host + ":" + std::to_string(m_port), path, [this](const boost::system::error_code& error) {
                    if (error) {
                        webSocketFailed(error.message());
                        return;
                    }
                    m_wsOpen = true;
                    readWebSocket();
                    if (m_protocol == Protocol::V1) {
                        // The server drops a WebSocket that carries anything but the probe
                        // before the upgrade is done.
                        m_writeQueue.push_front("2probe");
                    } else {
                        m_transportReady = true;
                    }
                    writeWebSocket();
                });
        });
    }

    void webSocketFailed(const std::string& reason)
    {
        if (m_finishing)
            return;
        kit::log("socketio: websocket failed (", reason, ")");
        m_ws.reset();
        m_wsOpen = false;
        if (m_connected || !m_offersPolling || m_closing.load()) {
            finish(socketError(kSocketIOTransportFailed, "websocket: " + reason));
            return;
        }
        openPolling();
    }

    void readWebSocket()
    {
        m_ws->async_read(m_readBuffer, [this](const boost::system::error_code& error, std::size_t) {
            if (error) {
                if (!m_finishing)
                    finish(m_closeSent
                            ? std::nullopt
                            : std::optional(socketError(kSocketIOTransportFailed, "websocket: " + error.message())));
                return;
            }
            std::string frame = beast::buffers_to_string(m_readBuffer.data());
            m_readBuffer.consume(m_readBuffer.size());
            onFrame(frame);
            if (m_ws && m_wsOpen && !m_finishing)
                readWebSocket();
        });
    }

    void writeWebSocket()
    {
        if (m_writing || !m_ws || !m_wsOpen)
            return;
        if (m_writeQueue.empty()) {
            if (m_closeAfterFlush && !m_closeSent) {
                m_closeSent = true;
                m_ws->async_close(
                    websocket::close_code::normal, [this](const boost::system::error_code&) { finish(std::nullopt); });
            }
            return;
        }
        m_writing = true;
        m_writeCurrent = std::move(m_writeQueue.front());
        m_writeQueue.pop_front();
        m_ws->async_write(asio::buffer(m_writeCurrent), [this](const boost::system::error_code& error, std::size_t) {
            m_writing = false;
            if (error) {
                if (!m_finishing)
                    finish(socketError(kSocketIOTransportFailed, "websocket: " + error.message()));
                return;
            }
            writeWebSocket();
        });
    }

    // ---- polling ----

    [[nodiscard]] std::string pollingUrl() const
    {
        if (m_protocol == Protocol::V09)
            return base() + "/socket.io/1/xhr-polling/" + m_sid + "?t=" + std::to_string(nowMillis());
        return base() + "/socket.io/?EIO=3&transport=polling&b64=1&sid=" + m_sid + "&t=" + std::to_string(nowMillis());
    }

    void openPolling()
    {
        setTransport(Transport::Polling);
        // What waited for a WebSocket that never opened goes out by polling.
        for (auto& held : m_heldPackets)
            m_writeQueue.push_back(std::move(held));
        m_heldPackets.clear();
        for (auto& packet : m_writeQueue)
            if (packet != "2probe")
                m_postQueue.push_back(std::move(packet));
        m_writeQueue.clear();
        m_transportReady = true;
        double pollTimeout = std::max(m_heartbeatTimeout, 20.0) + 30;
        m_pollThread = std::thread([this, pollTimeout] {
            while (!m_stop.load()) {
                auto answer = m_pollRunner->perform(pollingUrl(), nullptr, pollTimeout, m_stop);
                if (m_stop.load())
                    return;
                if (!answer.ok()) {
                    asio::post(m_io, [this, reason = answer.failureReason()] { pollingFailed(reason); });
                    return;
                }
                asio::post(m_io, [this, body = std::move(answer.body)] { onFrame(body); });
            }
        });
        m_postThread = std::thread([this] { postLoop(); });
    }

    void postLoop()
    {
        while (true) {
            std::vector<std::string> batch;
            bool closeAfter = false;
            {
                std::unique_lock lock(m_postMutex);
                m_postWake.wait(lock, [this] { return m_stop.load() || !m_postQueue.empty() || m_postClose; });
                if (m_stop.load())
                    return;
                batch.swap(m_postQueue);
                closeAfter = m_postClose && batch.empty();
            }
            if (closeAfter) {
                asio::post(m_io, [this] { finish(std::nullopt); });
                return;
            }
            std::string body = m_protocol == Protocol::V09 ? SocketIOPacket::joinFrame(batch)
                                                           : SocketIOPacket::joinEnginePayload(batch);
            auto answer = m_postRunner->perform(pollingUrl(), &body, 30, m_stop);
            if (m_stop.load())
                return;
            if (!answer.ok()) {
                asio::post(m_io, [this, reason = answer.failureReason()] { pollingFailed(reason); });
                return;
            }
        }
    }

    void pollingFailed(const std::string& reason)
    {
        if (m_finishing)
            return;
        if (m_closeAfterFlush) {
            finish(std::nullopt);
            return;
        }
        finish(socketError(kSocketIOTransportFailed, "polling: " + reason));
    }

    // Makes the polling threads give up their waits and transfers; safe from any thread.
    void wakeThreads()
    {
        m_stop.store(true);
        {
            std::lock_guard lock(m_postMutex);
            m_postWake.notify_all();
        }
        if (m_pollRunner)
            m_pollRunner->wakeup();
        if (m_postRunner)
            m_postRunner->wakeup();
    }

    void stopPolling()
    {
        wakeThreads();
        if (m_pollThread.joinable() && m_pollThread.get_id() != std::this_thread::get_id())
            m_pollThread.join();
        if (m_postThread.joinable() && m_postThread.get_id() != std::this_thread::get_id())
            m_postThread.join();
    }

    // ---- packets ----

    void writeRaw(std::string packet)
    {
        if (m_transport == Transport::WebSocket && m_protocol == Protocol::V1 && !m_transportReady) {
            m_heldPackets.push_back(std::move(packet));
            return;
        }
        if (m_transport == Transport::WebSocket) {
            m_writeQueue.push_back(std::move(packet));
            writeWebSocket();
            return;
        }
        std::lock_guard lock(m_postMutex);
        m_postQueue.push_back(std::move(packet));
        m_postWake.notify_all();
    }

    void sendEvent(const PendingEvent& event)
    {
        if (m_finishing || m_closeAfterFlush)
            return;
        if (m_protocol == Protocol::V09) {
            SocketIOPacket packet;
            packet.type = SocketIOPacket::Type::Event;
            if (event.ackId) {
                packet.id = std::to_string(*event.ackId);
                packet.ackData = true;
            }
            json body = { { "name", event.name }, { "args", event.args.is_array() ? event.args : json::array() } };
            packet.data = dumpJson(body);
            writeRaw(packet.encode());
        } else {
            json list = json::array({ event.name });
            if (event.args.is_array())
                for (const auto& argument : event.args)
                    list.push_back(argument);
            writeRaw("42" + (event.ackId ? std::to_string(*event.ackId) : std::string()) + dumpJson(list));
        }
    }

    void goodbye()
    {
        if (m_finishing)
            return;
        if (!m_transportReady || (m_transport == Transport::WebSocket && !m_wsOpen)) {
            finish(std::nullopt);
            return;
        }
        m_closeAfterFlush = true;
        if (m_transport == Transport::WebSocket) {
            writeRaw(m_protocol == Protocol::V09 ? "0::" : "41");
            writeWebSocket();
        } else {
            std::lock_guard lock(m_postMutex);
            m_postQueue.push_back(m_protocol == Protocol::V09 ? "0::" : "41");
            m_postClose = true;
            m_postWake.notify_all();
        }
    }

    void onFrame(const std::string& frame)
    {
        if (m_finishing)
            return;
        restartHeartbeatWatch();
        bool v09 = m_protocol == Protocol::V09;
        std::optional<std::vector<std::string>> packets;
        if (v09)
            packets = SocketIOPacket::splitFrame(frame);
        else if (m_transport == Transport::Polling)
            packets = SocketIOPacket::splitEnginePayload(frame);
        else
            packets = std::vector<std::string> { frame };
        if (!packets) {
            kit::log("socketio: unreadable frame dropped");
            return;
        }
        for (const auto& packet : *packets) {
            if (m_finishing)
                return;
            if (v09)
                onPacket09(packet);
            else
                onEnginePacket(packet);
        }
    }

    void onPacket09(const std::string& text)
    {
        auto packet = SocketIOPacket::decode(text);
        if (!packet) {
            kit::log("socketio: unreadable packet dropped");
            return;
        }
        if (!packet->endpoint.empty())
            return; // only the default namespace is used
        switch (packet->type) {
        case SocketIOPacket::Type::Connect:
            onConnected();
            break;
        case SocketIOPacket::Type::Heartbeat:
            writeRaw("2::");
            break;
        case SocketIOPacket::Type::Disconnect:
            serverClosed();
            break;
        case SocketIOPacket::Type::Event: {
            auto body = json::parse(packet->data, nullptr, false);
            if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
                kit::log("socketio: unreadable event dropped");
                return;
            }
            json args = body.contains("args") && body["args"].is_array() ? body["args"] : json::array();
            reportEvent(body["name"].get<std::string>(), std::move(args));
            break;
        }
        case SocketIOPacket::Type::Ack: {
            // "<id>" or "<id>+<JSON list>"
            std::string_view data = packet->data;
            auto plus = data.find('+');
            std::string_view idText = data.substr(0, plus);
            json args = json::array();
            if (plus != std::string_view::npos) {
                args = json::parse(data.substr(plus + 1), nullptr, false);
                if (!args.is_array())
                    args = json::array();
            }
            long id = std::atol(std::string(idText).c_str());
            reportAck(id, std::move(args));
            break;
        }
        case SocketIOPacket::Type::Error:
            reportError(socketError(kSocketIOServerError, "server error: " + packet->data));
            break;
        default:
            break;
        }
    }

    void onEnginePacket(const std::string& packet)
    {
        if (packet.empty() || m_finishing)
            return;
        switch (packet[0]) {
        case '1':
            serverClosed();
            return;
        case '2':
            writeRaw("3" + packet.substr(1));
            return;
        case '3':
            if (packet == "3probe" && m_transport == Transport::WebSocket && !m_transportReady) {
                m_transportReady = true;
                writeRaw("5");
                for (auto& held : m_heldPackets)
                    writeRaw(std::move(held));
                m_heldPackets.clear();
                schedulePing();
            }
            return;
        case '4':
            onSocketPacket(std::string_view(packet).substr(1));
            return;
        default:
            return; // open, upgrade and noop need nothing
        }
    }

    void onSocketPacket(std::string_view packet)
    {
        if (packet.empty())
            return;
        char type = packet[0];
        packet.remove_prefix(1);
        if (packet.starts_with('/'))
            return; // only the default namespace is used
        std::size_t digits = 0;
        while (digits < packet.size() && packet[digits] >= '0' && packet[digits] <= '9')
            ++digits;
        std::string idText(packet.substr(0, digits));
        packet.remove_prefix(digits);
        switch (type) {
        case '0':
            onConnected();
            return;
        case '1':
            serverClosed();
            return;
        case '2': {
            auto list = json::parse(packet, nullptr, false);
            if (!list.is_array() || list.empty() || !list[0].is_string()) {
                kit::log("socketio: unreadable event dropped");
                return;
            }
            std::string name = list[0].get<std::string>();
            list.erase(list.begin());
            reportEvent(name, std::move(list));
            return;
        }
        case '3': {
            auto list = json::parse(packet, nullptr, false);
            if (!list.is_array())
                list = json::array();
            reportAck(std::atol(idText.c_str()), std::move(list));
            return;
        }
        case '4':
            reportError(socketError(kSocketIOServerError, "server error: " + std::string(packet)));
            return;
        default:
            return;
        }
    }

    // ---- heartbeats ----

    // Over a WebSocket the server's heartbeats (0.9) or our pings' answers (1.x) must keep
    // coming; a polling request that fails or times out shows a dead server by itself.
    void restartHeartbeatWatch()
    {
        if (m_heartbeatTimeout <= 0 || m_transport != Transport::WebSocket)
            return;
        m_heartbeatTimer.expires_after(std::chrono::milliseconds(static_cast<long long>(m_heartbeatTimeout * 1000)));
        m_heartbeatTimer.async_wait([this](const boost::system::error_code& error) {
            if (!error && !m_finishing)
                finish(socketError(kSocketIOHeartbeatTimedOut, "the server fell silent"));
        });
    }

    void schedulePing()
    {
        if (m_protocol != Protocol::V1 || m_pingInterval <= 0)
            return;
        m_pingTimer.expires_after(std::chrono::milliseconds(static_cast<long long>(m_pingInterval * 1000)));
        m_pingTimer.async_wait([this](const boost::system::error_code& error) {
            if (error || m_finishing)
                return;
            writeRaw("2");
            schedulePing();
        });
    }

    // ---- reports ----

    void onConnected()
    {
        if (m_connected)
            return;
        m_connected = true;
        m_connectTimer.cancel();
        if (m_protocol == Protocol::V1 && m_transport == Transport::Polling)
            schedulePing();
        std::vector<PendingEvent> pending;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->state = Shared::State::Connected;
            pending.swap(m_shared->pending);
        }
        for (const auto& event : pending)
            sendEvent(event);
        kit::log("socketio: connected to ", m_host, ":", m_port);
        m_shared->report(
            [](SocketIOClient& client, SocketIOClientDelegate& delegate) { delegate.socketIODidConnect(client); });
    }

    void reportEvent(std::string name, json args)
    {
        m_shared->report([name = std::move(name), args = std::move(args)](SocketIOClient& client,
                             SocketIOClientDelegate& delegate) { delegate.didReceiveEvent(client, name, args); });
    }

    void reportError(Error error)
    {
        kit::log("socketio: ", error.description());
        m_shared->report([error = std::move(error)](SocketIOClient& client, SocketIOClientDelegate& delegate) {
            delegate.onError(client, error);
        });
    }

    void reportAck(long id, json args)
    {
        Acknowledgement acknowledgement;
        {
            std::lock_guard lock(m_shared->mutex);
            auto it = m_shared->acks.find(id);
            if (it == m_shared->acks.end())
                return;
            acknowledgement = std::move(it->second);
            m_shared->acks.erase(it);
        }
        std::weak_ptr<Shared> weak = m_shared;
        MainQueue::async([weak, acknowledgement = std::move(acknowledgement), args = std::move(args)] {
            if (weak.lock())
                acknowledgement(args);
        });
    }

    // The server's goodbye is the answer to ours while we close; else it ended the connection.
    void serverClosed()
    {
        finish(m_closeAfterFlush
                ? std::nullopt
                : std::optional(socketError(kSocketIOTransportFailed, "the server closed the connection")));
    }

    // Ends the session once: a connect that never came up reports an error, anything
    // else a disconnect.
    void finish(std::optional<Error> error)
    {
        if (m_finishing)
            return;
        m_finishing = true;
        m_connectTimer.cancel();
        m_heartbeatTimer.cancel();
        m_pingTimer.cancel();
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->state = Shared::State::Down;
            m_shared->pending.clear();
            m_shared->acks.clear();
        }
        if (!m_silent.load()) {
            if (!m_connected && error) {
                reportError(*error);
            } else {
                kit::log("socketio: disconnected", error ? " (" + error->description() + ")" : std::string());
                m_shared->report([error](SocketIOClient& client, SocketIOClientDelegate& delegate) {
                    delegate.socketIODidDisconnect(client, error);
                });
            }
        }
        wakeThreads();
        if (m_ws) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(*m_ws).socket().close(ignored);
        }
        m_finished.store(true);
        m_io.stop();
    }

    std::shared_ptr<Shared> m_shared;
    std::string m_host;
    int m_port;
    double m_handshakeTimeout = 10;
    Transport m_preferred = Transport::WebSocket;

    asio::io_context m_io;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_closing { false };
    std::atomic<bool> m_silent { false };
    std::atomic<bool> m_finished { false };
    SteadyTime m_connectDeadline;
    CurlRunner m_handshakeRunner;

    // Session state, touched only on the session's thread.
    Protocol m_protocol = Protocol::V09;
    std::optional<Transport> m_transport;
    std::string m_sid;
    double m_heartbeatTimeout = 0;
    double m_pingInterval = 0;
    bool m_offersWebSocket = false;
    bool m_offersPolling = false;
    std::vector<std::string> m_earlyPackets;
    bool m_transportReady = false;
    bool m_connected = false;
    bool m_finishing = false;
    bool m_closeAfterFlush = false;
    asio::steady_timer m_connectTimer { m_io };
    asio::steady_timer m_heartbeatTimer { m_io };
    asio::steady_timer m_pingTimer { m_io };

    std::unique_ptr<websocket::stream<beast::tcp_stream>> m_ws;
    bool m_wsOpen = false;
    bool m_writing = false;
    bool m_closeSent = false;
    beast::flat_buffer m_readBuffer;
    std::deque<std::string> m_writeQueue;
    std::vector<std::string> m_heldPackets;
    std::string m_writeCurrent;

    // Made up front so that other threads may wake them at any time.
    std::unique_ptr<CurlRunner> m_pollRunner = std::make_unique<CurlRunner>();
    std::unique_ptr<CurlRunner> m_postRunner = std::make_unique<CurlRunner>();
    std::thread m_pollThread;
    std::thread m_postThread;
    std::mutex m_postMutex;
    std::condition_variable m_postWake;
    std::vector<std::string> m_postQueue;
    bool m_postClose = false;
};

std::shared_ptr<SocketIOClient> SocketIOClient::create()
{
    std::shared_ptr<SocketIOClient> client(new SocketIOClient());
    std::lock_guard lock(client->m_shared->mutex);
    client->m_shared->self = client;
    return client;
}

SocketIOClient::SocketIOClient()
    : m_shared(std::make_shared<Shared>())
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SocketIOClient::~SocketIOClient()
{
    std::unique_ptr<Session> session;
    {
        std::lock_guard lock(m_shared->mutex);
        session = std::move(m_session);
    }
    if (session)
        session->abort();
}

void SocketIOClient::setDelegate(std::weak_ptr<SocketIOClientDelegate> delegate)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->self.expired())
        m_shared->self = weak_from_this();
    m_shared->delegate = std::move(delegate);
}

std::shared_ptr<SocketIOClientDelegate> SocketIOClient::delegate() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->delegate.lock();
}

void SocketIOClient::setHandshakeTimeout(double seconds)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->handshakeTimeout = seconds;
}

void SocketIOClient::setPreferredTransport(Transport transport)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->preferred = transport;
}

void SocketIOClient::connect(const std::string& host, int port)
{
    std::unique_ptr<Session> previous;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->state != Shared::State::Down)
            return;
        if (m_shared->self.expired())
            m_shared->self = weak_from_this();
        m_shared->state = Shared::State::Connecting;
        m_shared->pending.clear();
        m_shared->acks.clear();
        previous = std::move(m_session);
        m_session = std::make_unique<Session>(m_shared, host, port, m_shared->handshakeTimeout, m_shared->preferred);
        m_session->start();
    }
    // The previous session has ended (the state was down); joining it is quick.
    previous.reset();
}

void SocketIOClient::sendEvent(const std::string& name, const nlohmann::json& args, Acknowledgement acknowledgement)
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == Shared::State::Down) {
        kit::log("socketio: \"", name, "\" dropped, not connected");
        return;
    }
    PendingEvent event { name, args.is_array() ? args : json::array(), std::nullopt };
    if (acknowledgement) {
        event.ackId = m_shared->nextAckId++;
        m_shared->acks.emplace(*event.ackId, std::move(acknowledgement));
    }
    if (m_shared->state == Shared::State::Connecting)
        m_shared->pending.push_back(std::move(event));
    else if (m_session)
        m_session->send(std::move(event));
}

void SocketIOClient::disconnectForced()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == Shared::State::Down || !m_session)
        return;
    m_session->close();
}

bool SocketIOClient::isConnected() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state == Shared::State::Connected;
}

bool SocketIOClient::isConnecting() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state == Shared::State::Connecting;
}

std::optional<SocketIOClient::Transport> SocketIOClient::transport() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->transport;
}

std::optional<SocketIOClient::Protocol> SocketIOClient::protocol() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->protocol;
}

}
