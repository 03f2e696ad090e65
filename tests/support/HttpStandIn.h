#pragma once
// A local HTTP server that stands in for the community's servers inside a test process.
// It listens on 127.0.0.1 on a free port, answers with canned answers chosen by path and
// query, records every request (method, path, query, headers, form fields, multipart
// parts) and can delay, hold, fail or drop a request. It stops in its destructor.
//
//     HttpStandIn server;
//     kit::Settings::set("apiBaseURL", server.url("/index.php?s=API"));
//     server.answerJSON("/index.php?s=API/Video/getVideoDetailAPI", R"({"code":1})");
//     server.fail("/index.php?s=API/User/loginAPI", 500);
//     ... run the code under test, then runUntil(...) ...
//     EXPECT_EQ(server.lastRequest()->formValue("uid"), "7");
//
// Routes. A route is a path with an optional query: "/upload" or
// "/index.php?s=API/Video/getVideoDetailAPI". A request matches a route when its path is
// the route's path and each query item of the route is among the request's query items
// (values compared decoded), so "/index.php?s=API/Video/getVideoDetailAPI" matches
// "/index.php?s=API/Video/getVideoDetailAPI&vid=3". The route with the most query items
// wins; among equals, the one set last. A route answers with its one-time answers first,
// in the order they were given, then with its lasting answer. A request that no route
// matches gets 404 (text/plain).
//
// Connections. Each connection carries one request and is closed after its answer, so a
// dropped answer reaches the client as exactly one failure (no silent retry on a reused
// connection). Up to 32 requests are served at once; more wait for a held one to end.
//
// Threads. The server answers on threads of its own; every method here is safe from any
// thread. Handlers given to on() run on a server thread. Requests are recorded when they
// arrive, before any delay, so a held request is already visible.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zun::test {

// One part of a multipart request as it arrived.
struct StandInPart {
    std::string name;
    std::string fileName; // empty for a text field
    std::string contentType;
    std::string data;
};

// One request as the stand-in received it.
struct StandInRequest {
    std::string method;
    std::string path; // as sent, not decoded
    std::string query; // the text after "?", not decoded; empty without one
    std::vector<std::pair<std::string, std::string>> queryItems; // decoded, in order
    std::map<std::string, std::string> headers; // names in lower case
    std::string body; // the raw body (empty for multipart, whose parts are below)
    std::vector<std::pair<std::string, std::string>> form; // fields of a form body, decoded, in order
    std::vector<StandInPart> parts; // multipart parts, in order

    // Path and query as sent: "/index.php?s=API/Video/getVideoDetailAPI&vid=3".
    [[nodiscard]] std::string target() const;
    [[nodiscard]] std::optional<std::string> queryValue(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> formValue(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> header(std::string_view lowerCaseName) const;
    // The first part of that name; null when there is none.
    [[nodiscard]] const StandInPart* part(std::string_view name) const;
};

// What the stand-in answers.
struct StandInAnswer {
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Real seconds to wait before answering; kForever holds the request until release()
    // (or the stand-in stops).
    double delaySeconds = 0;
    // Closes the connection without any answer (after the delay).
    bool drop = false;
    // Sends the body's first stallAfterBytes bytes, waits stallSeconds of real time (or
    // until release() for kForever), then sends the rest: a network that runs dry in the
    // middle of a download.
    std::size_t stallAfterBytes = 0;
    double stallSeconds = 0;

    [[nodiscard]] static StandInAnswer json(std::string body, int status = 200);
    [[nodiscard]] static StandInAnswer text(std::string body, std::string contentType = "text/plain", int status = 200);
    [[nodiscard]] static StandInAnswer failure(int status, std::string body = {});
    [[nodiscard]] static StandInAnswer dropped();
    [[nodiscard]] static StandInAnswer held(StandInAnswer answer);
};

class HttpStandIn {
public:
    using Handler = std::function<StandInAnswer(const StandInRequest&)>;

    // Starts listening on 127.0.0.1 on a free port.
    HttpStandIn();
    ~HttpStandIn();
    HttpStandIn(const HttpStandIn&) = delete;
    HttpStandIn& operator=(const HttpStandIn&) = delete;

    [[nodiscard]] std::uint16_t port() const;
    // "http://127.0.0.1:<port>".
    [[nodiscard]] std::string baseURL() const;
    // The base address followed by a path and query: url("/upload") is
    // "http://127.0.0.1:<port>/upload".
    [[nodiscard]] std::string url(std::string_view pathAndQuery) const;

    // The lasting answer of a route (replacing an earlier one).
    void answer(const std::string& route, StandInAnswer answer);
    // An answer used once, before the lasting one; several are used in order.
    void answerOnce(const std::string& route, StandInAnswer answer);
    // A handler that makes the lasting answer of a route from each request.
    void on(const std::string& route, Handler handler);
    // Shorthands for lasting answers.
    void answerJSON(const std::string& route, std::string body, int status = 200);
    void fail(const std::string& route, int status, std::string body = {});
    void drop(const std::string& route);
    // Holds the requests of the route until release(), then answers them with the answer.
    void hold(const std::string& route, StandInAnswer answer = StandInAnswer::json("{}"));
    // Lets every held or delayed request answer now.
    void release();
    // Forgets every route and one-time answer.
    void clearAnswers();

    [[nodiscard]] std::vector<StandInRequest> requests() const;
    [[nodiscard]] std::size_t requestCount() const;
    [[nodiscard]] std::optional<StandInRequest> lastRequest() const;
    // The recorded requests that the route matches.
    [[nodiscard]] std::vector<StandInRequest> requestsTo(const std::string& route) const;
    void clearRequests();
    // Blocks the calling thread until that many requests have arrived (for tests that do
    // not need the main loop to run meanwhile); false after the time-out, stretched by
    // patience().
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}
