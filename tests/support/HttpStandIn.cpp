#include "support/HttpStandIn.h"
#include "support/Fixture.h"

#include "kit/foundation/Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <dirent.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zun::test {

namespace {

// Every held or stalled request keeps one pool thread busy until it is released.
constexpr std::size_t kThreads = 32;

// Decodes a form or query component: %XX escapes, and "+" as a space. A component that
// does not decode stays as it came, so that a test can still see what was sent.
std::string decodeComponent(std::string_view text)
{
    // The plus signs are replaced before decoding, so an escaped plus survives: "a+b%2Bc" becomes
    // "a b+c".
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return kit::percentDecode(spaced).value_or(spaced);
}

std::vector<std::pair<std::string, std::string>> parsePairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Empty items are skipped and an item without "=" gets an empty value: "a=1&&b" gives (a,1)
    // and (b,""). Repeated keys are all kept, in order.
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view item = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (item.empty())
            continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos)
            pairs.emplace_back(decodeComponent(item), std::string());
        else
            pairs.emplace_back(decodeComponent(item.substr(0, eq)), decodeComponent(item.substr(eq + 1)));
    }
    return pairs;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Answers the first pair with that name, so of "a=1&a=2" it gives "1".
std::optional<std::string> valueOf(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name)
{
    for (const auto& [key, value] : pairs) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// A route: a path and the query items a request must carry.
struct Route {
    std::string path;
    std::vector<std::pair<std::string, std::string>> items;

    // "/x?a=1" gives path "/x" with the item (a,1); a route without "?" has no items and so
    // matches any query on its path.
    static Route parse(std::string_view route)
    {
        auto question = route.find('?');
        Route parsed;
        parsed.path = std::string(route.substr(0, question));
        if (question != std::string_view::npos)
            parsed.items = parsePairs(route.substr(question + 1));
        return parsed;
    }

    // Every route item must be among the request's decoded query items, key and value alike; extra
    // items in the request are ignored. "/x?a=1" matches "/x?b=2&a=1" but not "/x?a=2".
    [[nodiscard]] bool matches(const StandInRequest& request) const
    {
        if (request.path != path)
            return false;
        return std::all_of(items.begin(), items.end(), [&](const auto& item) {
            return std::find(request.queryItems.begin(), request.queryItems.end(), item) != request.queryItems.end();
        });
    }
};

// text is the route as registered and the key for registering it again; order grows with each
// registration and breaks ties in choose.
struct RouteEntry {
    std::string text;
    Route route;
    std::deque<StandInAnswer> once;
    HttpStandIn::Handler lasting;
    std::uint64_t order = 0;
};

// Closes the server's side of the connection that a request came in on, found by its
// ports among the process's sockets, so that the client sees the connection end without
// an answer. cpp-httplib offers no handle on the connection itself.
void shutdownConnections(std::uint16_t serverPort, int remotePort)
{
    // Reads the process's open descriptors from the Linux /proc file system; when it cannot be
    // read, nothing is shut.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* entry = ::readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        // Standard input, output, error and the directory's own descriptor are never candidates.
        if (fd <= 2 || fd == ::dirfd(dir))
            continue;
        struct stat info { };
        if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        sockaddr_in local {};
        sockaddr_in peer {};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // Only IPv4 sockets bound to the server's port are considered.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || local.sin_family != AF_INET
            || ntohs(local.sin_port) != serverPort)
            continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue; // the listening socket
        // A remotePort of -1 shuts every connection the server has open.
        if (remotePort < 0 || ntohs(peer.sin_port) == remotePort)
            ::shutdown(fd, SHUT_RDWR);
    }
    ::closedir(dir);
}

}

std::string StandInRequest::target() const
{
    return query.empty() ? path : path + "?" + query;
}

std::optional<std::string> StandInRequest::queryValue(std::string_view name) const
{
    return valueOf(queryItems, name);
}

std::optional<std::string> StandInRequest::formValue(std::string_view name) const
{
    return valueOf(form, name);
}

// describe stores names in lower case, so the name asked for must already be lower case.
std::optional<std::string> StandInRequest::header(std::string_view lowerCaseName) const
{
    auto it = headers.find(std::string(lowerCaseName));
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

// The pointer leads into parts and is valid only while this request lives unchanged.
const StandInPart* StandInRequest::part(std::string_view name) const
{
    for (const auto& part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

// contentType keeps the default declared with StandInAnswer.
StandInAnswer StandInAnswer::json(std::string body, int status)
{
    StandInAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

StandInAnswer StandInAnswer::text(std::string body, std::string contentType, int status)
{
    StandInAnswer answer;
    answer.status = status;
    answer.contentType = std::move(contentType);
    answer.body = std::move(body);
    return answer;
}

StandInAnswer StandInAnswer::failure(int status, std::string body)
{
    StandInAnswer answer;
    answer.status = status;
    answer.contentType = "text/plain";
    answer.body = std::move(body);
    return answer;
}

StandInAnswer StandInAnswer::dropped()
{
    StandInAnswer answer;
    answer.drop = true;
    return answer;
}

// Status, body and headers are kept; only the delay becomes endless, ended by release() or the
// server's destruction.
StandInAnswer StandInAnswer::held(StandInAnswer answer)
{
    answer.delaySeconds = kForever;
    return answer;
}

struct HttpStandIn::Impl {
    httplib::Server server;
    std::thread thread;
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RouteEntry> routes;
    std::uint64_t nextOrder = 1;
    std::vector<StandInRequest> recorded;
    std::uint64_t releases = 0;
    bool stopping = false;

    // The caller holds the mutex. Registering the same text again reuses its entry, keeping its
    // queued answers and handler, and raises its order so it wins ties.
    RouteEntry& entry(const std::string& text)
    {
        for (auto& existing : routes) {
            if (existing.text == text) {
                existing.order = nextOrder++;
                return existing;
            }
        }
        routes.push_back(RouteEntry { text, Route::parse(text), {}, {}, nextOrder++ });
        return routes.back();
    }

    // The answer for a request: the most specific matching route that has one.
    StandInAnswer choose(const StandInRequest& request)
    {
        // The handler is copied under the lock and called after it is released, so a handler that
        // calls answer() or requests() does not block on the mutex it already holds.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            RouteEntry* best = nullptr;
            for (auto& candidate : routes) {
                if ((candidate.once.empty() && !candidate.lasting) || !candidate.route.matches(request))
                    continue;
                // The match with the most query items wins, and a tie goes to the latest
                // registered. For "/a?x=1&y=2", "/a?x=1" beats "/a", which has no items.
                if (!best || candidate.route.items.size() > best->route.items.size()
                    || (candidate.route.items.size() == best->route.items.size() && candidate.order > best->order))
                    best = &candidate;
            }
            if (!best)
                return StandInAnswer::text(
                    "no canned answer for " + request.method + " " + request.target(), "text/plain", 404);
            // One-shot answers are used first-in first-out before the lasting handler is called.
            if (!best->once.empty()) {
                StandInAnswer answer = std::move(best->once.front());
                best->once.pop_front();
                return answer;
            }
            handler = best->lasting;
        }
        return handler(request);
    }

    // The body is filled in by the caller, since GET and the other methods read it differently.
    StandInRequest describe(const httplib::Request& req)
    {
        StandInRequest request;
        request.method = req.method;
        std::string_view target = req.target;
        auto question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos) {
            request.query = std::string(target.substr(question + 1));
            request.queryItems = parsePairs(request.query);
        }
        for (const auto& [name, value] : req.headers) {
            // Repeated headers are joined with ", ", so two Accept headers give "a, b".
            auto& slot = request.headers[lower(name)];
            slot = slot.empty() ? value : slot + ", " + value;
        }
        return request;
    }

    void serve(StandInRequest request, const httplib::Request& req, httplib::Response& res)
    {
        // The form is parsed only for a urlencoded content type, compared in lower case.
        if (auto type = request.header("content-type");
            type && lower(*type).starts_with("application/x-www-form-urlencoded"))
            request.form = parsePairs(request.body);
        // The release count is taken together with the recording, so that a release()
        // made as soon as a test sees the request is never missed.
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex);
            recorded.push_back(request);
            seen = releases;
        }
        changed.notify_all();

        // Recording comes first, so a test sees the request even while its answer is held.
        StandInAnswer answer = choose(request);

        // The wait ends on stopping or on any release after the recording. A release made before
        // the request came is not counted, and a timed delay ends early on release.
        if (answer.delaySeconds > 0) {
            std::unique_lock lock(mutex);
            auto done = [&] { return stopping || releases != seen; };
            if (answer.delaySeconds == StandInAnswer::kForever)
                changed.wait(lock, done);
            else
                changed.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds), done);
        }
        // The client sees its connection end without an answer; the status is only for httplib.
        if (answer.drop) {
            shutdownConnections(port, req.remote_port);
            res.status = 500;
            return;
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            res.set_header(name, value);
        // Applies only when the stall point lies inside the body. With a 10-byte body and
        // stallAfterBytes 4, bytes 0 to 3 go out, the provider waits when asked for offset 4, then
        // sends the rest. A release that already ended a delay leaves releases unequal to seen, so
        // the stall then does not wait.
        if (answer.stallSeconds > 0 && answer.stallAfterBytes < answer.body.size()) {
            // Shared, because the provider lambda is copied and called after serve has returned.
            auto body = std::make_shared<std::string>(std::move(answer.body));
            std::size_t stallAt = answer.stallAfterBytes;
            double stall = answer.stallSeconds;
            res.set_content_provider(body->size(), answer.contentType,
                [this, body, stallAt, stall, seen](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (offset == stallAt) {
                        std::unique_lock lock(mutex);
                        auto done = [&] { return stopping || releases != seen; };
                        if (stall == StandInAnswer::kForever)
                            changed.wait(lock, done);
                        else
                            changed.wait_for(lock, std::chrono::duration<double>(stall), done);
                    }
                    // Up to the stall first, the rest after it.
                    std::size_t end = offset < stallAt ? std::min(offset + length, stallAt) : offset + length;
                    return sink.write(body->data() + offset, end - offset);
                });
            return;
        }
        // Without a stall, the whole body is set at once.
        res.set_content(answer.body, answer.contentType);
    }
};

HttpStandIn::HttpStandIn()
    : m_impl(std::make_unique<Impl>())
{
    // A client that goes away while the stand-in writes must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    Impl* impl = m_impl.get();
    // A GET's body comes whole in req.body; the other methods read theirs through the content
    // reader.
    impl->server.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) {
        StandInRequest request = impl->describe(req);
        request.body = req.body;
        impl->serve(std::move(request), req, res);
    });
    auto withBody = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        StandInRequest request = impl->describe(req);
        // Each part's header starts a new part, and the data that follows is appended to the
        // latest one.
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& file) {
                    request.parts.push_back({ file.name, file.filename, file.content_type, {} });
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    request.parts.back().data.append(data, length);
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t length) {
                request.body.append(data, length);
                return true;
            });
        }
        impl->serve(std::move(request), req, res);
    };
    impl->server.Post(".*", withBody);
    impl->server.Put(".*", withBody);
    impl->server.Patch(".*", withBody);
    impl->server.Delete(".*", withBody);

    // One request per connection: a client retries a request silently when a connection it
    // reused dies before the answer, which would turn a dropped answer into the next one.
    impl->server.set_keep_alive_max_count(1);
    // Enough threads that held requests (an upload's slices, several screens) never keep
    // the next request from being answered.
    impl->server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // Binding asks for any free port, so tests running side by side do not collide.
    int port = impl->server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("the HTTP stand-in cannot listen on 127.0.0.1");
    impl->port = static_cast<std::uint16_t>(port);
    // listen_after_bind blocks, so it runs on its own thread until server.stop().
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // stop() is ignored until the server runs; waiting here keeps a stand-in that is
    // destroyed at once from hanging in its destructor.
    for (int i = 0; i < 5000 && !impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Setting stopping first wakes held and stalled requests, so their threads can end before stop()
// waits for the pool.
HttpStandIn::~HttpStandIn()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->changed.notify_all();
    // Idle kept-alive connections would hold the server's threads until their time-out.
    shutdownConnections(m_impl->port, -1);
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

std::uint16_t HttpStandIn::port() const
{
    return m_impl->port;
}

std::string HttpStandIn::baseURL() const
{
    return "http://127.0.0.1:" + std::to_string(m_impl->port);
}

std::string HttpStandIn::url(std::string_view pathAndQuery) const
{
    return baseURL() + std::string(pathAndQuery);
}

// Wraps the answer in a lasting handler that returns a copy on every call; it replaces an earlier
// handler for the same route text but leaves any one-shot answers queued.
void HttpStandIn::answer(const std::string& route, StandInAnswer answer)
{
    on(route, [answer = std::move(answer)](const StandInRequest&) { return answer; });
}

// Each call queues one more answer, used once in turn before the lasting handler.
void HttpStandIn::answerOnce(const std::string& route, StandInAnswer answer)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->entry(route).once.push_back(std::move(answer));
}

void HttpStandIn::on(const std::string& route, Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->entry(route).lasting = std::move(handler);
}

void HttpStandIn::answerJSON(const std::string& route, std::string body, int status)
{
    answer(route, StandInAnswer::json(std::move(body), status));
}

void HttpStandIn::fail(const std::string& route, int status, std::string body)
{
    answer(route, StandInAnswer::failure(status, std::move(body)));
}

void HttpStandIn::drop(const std::string& route)
{
    answer(route, StandInAnswer::dropped());
}

void HttpStandIn::hold(const std::string& route, StandInAnswer answer)
{
    // this-> is needed because the parameter named answer hides the member function.
    this->answer(route, StandInAnswer::held(std::move(answer)));
}

// Each waiting request compares against the count it saw when it was recorded, so one call frees
// every request held or stalled at that moment.
void HttpStandIn::release()
{
    {
        std::lock_guard lock(m_impl->mutex);
        ++m_impl->releases;
    }
    m_impl->changed.notify_all();
}

// Requests already past choose keep the answer they took, and held ones keep waiting.
void HttpStandIn::clearAnswers()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.clear();
}

std::vector<StandInRequest> HttpStandIn::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->recorded;
}

std::size_t HttpStandIn::requestCount() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->recorded.size();
}

std::optional<StandInRequest> HttpStandIn::lastRequest() const
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->recorded.empty())
        return std::nullopt;
    return m_impl->recorded.back();
}

// Uses the same matching as the routes, so "/x" gives every request to "/x", whatever its query.
std::vector<StandInRequest> HttpStandIn::requestsTo(const std::string& route) const
{
    Route parsed = Route::parse(route);
    std::lock_guard lock(m_impl->mutex);
    std::vector<StandInRequest> matching;
    for (const auto& request : m_impl->recorded) {
        if (parsed.matches(request))
            matching.push_back(request);
    }
    return matching;
}

void HttpStandIn::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->recorded.clear();
}

// Counts every request recorded since the last clearRequests, not just new ones; 2000 ms with a
// patience of 3 waits up to 6 s. It answers false on time-out.
bool HttpStandIn::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout * patience(), [&] { return m_impl->recorded.size() >= count; });
}

}
