#include "kit/net/HttpClient.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/FirstFrameGate.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/JsonAnswerReader.h"
#include "support/Fixture.h"
#include "support/HttpStandIn.h"
#include "support/Loopback.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace kit;
using zun::test::HttpStandIn;
using zun::test::StandInAnswer;

namespace {

// Collects the completions of one request and checks that each ran on the main thread.
template<typename Value> struct Outcome {
    int calls = 0;
    bool onMainThread = true;
    std::optional<Result<Value>> result;

    auto completion()
    {
        return [this](Result<Value> value) {
            ++calls;
            onMainThread = onMainThread && RunLoop::main().isMainThread();
            result = std::move(value);
        };
    }
    [[nodiscard]] int code() const { return result && !*result ? (*result).error().code : 0; }
};

class HttpClientTest : public zun::test::Fixture {
protected:
    void TearDown() override
    {
        HttpClient::shared().shutdown();
        Fixture::TearDown();
    }

    // Sends a JSON request and runs the main loop until its completion has run.
    Outcome<JsonAnswer> fetch(HttpRequest request)
    {
        Outcome<JsonAnswer> outcome;
        HttpClient::shared().sendJSON(std::move(request), outcome.completion());
        EXPECT_TRUE(runUntil([&] { return outcome.calls > 0; }));
        return outcome;
    }

    static HttpRequest get(std::string url)
    {
        HttpRequest request;
        request.url = std::move(url);
        return request;
    }

    HttpStandIn m_server;
};

TEST_F(HttpClientTest, GetAndFormPostIncludingAnEmptyForm)
{
    m_server.answerJSON("/index.php?s=API/Video/list", R"({"code":1,"body":[1,2]})");

    auto outcome = fetch(get(m_server.url("/index.php?s=API/Video/list&vid=3&kw=%E4%B8%AD")));
    ASSERT_TRUE(outcome.result && *outcome.result);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ((*(*outcome.result)->json)["body"][1], 2);
    auto sent = m_server.lastRequest();
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->query, "s=API/Video/list&vid=3&kw=%E4%B8%AD");
    EXPECT_EQ(sent->queryValue("kw"), "中");
    EXPECT_TRUE(sent->body.empty());

    HttpRequest empty = get(m_server.url("/index.php?s=API/Video/list"));
    empty.method = "POST";
    empty.form.emplace();
    outcome = fetch(empty);
    ASSERT_TRUE(outcome.result && *outcome.result);
    sent = m_server.lastRequest();
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent->body, "");
    EXPECT_TRUE(sent->form.empty());

    HttpRequest form = empty;
    form.form = { { "uid", "7" }, { "content", "a b&c=d+e#f/中😀" }, { "k&=", "" } };
    outcome = fetch(form);
    ASSERT_TRUE(outcome.result && *outcome.result);
    sent = m_server.lastRequest();
    EXPECT_EQ(sent->body, "uid=7&content=a%20b%26c%3Dd%2Be%23f%2F%E4%B8%AD%F0%9F%98%80&k%26%3D=");
    EXPECT_EQ(sent->form, form.form);
    EXPECT_EQ(m_server.requestCount(), 3u);
}

// At start-up the transfer thread sends nothing until the announced first frame is shown;
// without an announcement (every other test) nothing waits.
TEST_F(HttpClientTest, RequestsWaitForAnAnnouncedFirstFrame)
{
    m_server.answerJSON("/index.php?s=API/Video/list", R"({"code":1})");
    // This thread stands for the one that draws the frame.
    FirstFrameGate::expect();
    struct Shown {
        ~Shown() { FirstFrameGate::shown(); }
    } alwaysOpenAgain;
    Outcome<JsonAnswer> outcome;
    HttpClient::shared().sendJSON(get(m_server.url("/index.php?s=API/Video/list")), outcome.completion());
    EXPECT_FALSE(runUntil([&] { return m_server.requestCount() > 0; }, 0.3));
    EXPECT_EQ(outcome.calls, 0);

    FirstFrameGate::shown();
    ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(outcome.result && *outcome.result);
    EXPECT_EQ(m_server.requestCount(), 1u);
}

TEST_F(HttpClientTest, MultipartPartsFromMemoryAndFileSlices)
{
    m_server.answerJSON("/upload", R"({"code":1})");
    std::string file(300000, '\0');
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>((i * 31) >> 3);
    auto path = Directories::tmp() / "movie.mp4";
    ASSERT_TRUE(writeFileAtomically(path, file));

    HttpRequest request = get(m_server.url("/upload"));
    request.method = "POST";
    request.parts = {
        HttpPart::field("uid", "7"),
        HttpPart::field("title", "标题 & more"),
        HttpPart::fileData("file", "photo.jpeg", "image/jpeg", std::string("\xFF\xD8\0\xFF", 4)),
        HttpPart::fileSlice("slice", "part", "", path.string(), 100000, 150000),
        HttpPart::fileSlice("rest", "rest.mp4", "video/mp4", path.string(), 299990),
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    bool progressOnMain = true;
    Outcome<JsonAnswer> outcome;
    HttpClient::shared().sendJSON(request, outcome.completion(), [&](std::uint64_t sent, std::uint64_t total) {
        progressOnMain = progressOnMain && RunLoop::main().isMainThread();
        progress.emplace_back(sent, total);
    });
    ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(*outcome.result) << outcome.result->error().message;

    auto sent = m_server.lastRequest();
    ASSERT_EQ(sent->parts.size(), 5u);
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> expected = {
        { "uid", "", "", "7" },
        { "title", "", "", "标题 & more" },
        { "file", "photo.jpeg", "image/jpeg", std::string("\xFF\xD8\0\xFF", 4) },
        { "slice", "part", "application/octet-stream", file.substr(100000, 150000) },
        { "rest", "rest.mp4", "video/mp4", file.substr(299990) },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& part = sent->parts[i];
        EXPECT_EQ(part.name, std::get<0>(expected[i]));
        EXPECT_EQ(part.fileName, std::get<1>(expected[i]));
        EXPECT_EQ(part.contentType, std::get<2>(expected[i]));
        EXPECT_TRUE(part.data == std::get<3>(expected[i])) << part.data.size();
    }
    EXPECT_TRUE(sent->header("content-type")->starts_with("multipart/form-data; boundary="));

    // Offsets beyond 4 GiB, in a sparse file that takes no room on disk.
    auto sparse = Directories::tmp() / "sparse.mp4";
    const std::uint64_t far = (std::uint64_t(5) << 30) + 7;
    {
        int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "MARK", 4, static_cast<off_t>(far)), 4);
        ::close(fd);
    }
    HttpRequest farRequest = get(m_server.url("/upload"));
    farRequest.parts = { HttpPart::fileSlice("file", "far", "", sparse.string(), far - 2, 6) };
    Outcome<JsonAnswer> farOutcome;
    HttpClient::shared().sendJSON(farRequest, farOutcome.completion());
    ASSERT_TRUE(runUntil([&] { return farOutcome.calls > 0; }));
    ASSERT_TRUE(*farOutcome.result) << farOutcome.result->error().message;
    EXPECT_EQ(m_server.lastRequest()->parts.at(0).data, std::string("\0\0MARK", 6));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(progressOnMain);
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_GT(progress.back().second, 150000u + 10u);
}

// Large uploads while the main loop is busy: each transfer keeps at most one progress call
// waiting on the main loop, however many pieces it sends meanwhile; when the loop runs, that
// call gives the newest count, which is the whole body, before the completion, and nothing
// comes after the completion.
TEST_F(HttpClientTest, AFastUploadKeepsOneProgressCallWaitingAndItsLastCountComesFirst)
{
    m_server.answerJSON("/upload", R"({"code":1})");
    std::string file(24 * 1024 * 1024, 'v');
    auto path = Directories::tmp() / "large.mp4";
    ASSERT_TRUE(writeFileAtomically(path, file));
    struct Upload {
        HttpPart part;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
        std::size_t progressAfterCompletion = 0;
        Outcome<JsonAnswer> outcome;
    };
    std::vector<Upload> uploads(3);
    uploads[0].part = HttpPart::fileSlice("file", "large.mp4", "video/mp4", path.string(), 0, file.size());
    uploads[1].part = HttpPart::fileData("file", "photo.jpeg", "image/jpeg", std::string(16 * 1024 * 1024, 'p'));
    uploads[2].part = HttpPart::fileSlice("file", "part", "", path.string(), 1024 * 1024, 8 * 1024 * 1024);

    auto& loop = RunLoop::main();
    const auto before = loop.pendingTasks();
    for (auto& upload : uploads) {
        HttpRequest request = get(m_server.url("/upload"));
        request.method = "POST";
        request.parts = { HttpPart::field("uid", "7"), upload.part };
        HttpClient::shared().sendJSON(
            request, upload.outcome.completion(), [&upload](std::uint64_t sent, std::uint64_t total) {
                if (upload.outcome.calls > 0)
                    ++upload.progressAfterCompletion;
                upload.progress.emplace_back(sent, total);
            });
    }
    // The loop does not run: every upload goes whole and its completion is posted, while
    // what waits on the loop stays at one progress call and one completion a transfer.
    ASSERT_TRUE(m_server.waitForRequests(uploads.size(), std::chrono::seconds(static_cast<int>(60 * patience()))));
    std::size_t most = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(60 * patience());
    while (loop.pendingTasks() < before + 2 * uploads.size() && std::chrono::steady_clock::now() < deadline) {
        most = std::max(most, loop.pendingTasks() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    most = std::max(most, loop.pendingTasks() - before);
    EXPECT_LE(most, 2 * uploads.size());

    ASSERT_TRUE(runUntil(
        [&] { return std::ranges::all_of(uploads, [](const Upload& upload) { return upload.outcome.calls > 0; }); }));
    for (std::size_t i = 0; i < uploads.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& upload = uploads[i];
        ASSERT_TRUE(*upload.outcome.result) << upload.outcome.result->error().message;
        ASSERT_EQ(upload.progress.size(), 1u);
        EXPECT_EQ(upload.progress.back().first, upload.progress.back().second);
        EXPECT_GT(upload.progress.back().second, upload.part.data.size() + upload.part.length.value_or(0));
        EXPECT_EQ(upload.progressAfterCompletion, 0u);
    }
}

TEST_F(HttpClientTest, EachFailureKindAndTheAcceptedAnswers)
{
    // A port that is bound but not listening refuses connections.
    int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
    std::string closedURL = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    struct Case {
        const char* name;
        StandInAnswer answer;
        int code; // 0: success
        bool json = true; // with a value (else an empty-body success)
    };
    const Case cases[] = {
        { "object", StandInAnswer::json(R"({"code":1})"), 0 },
        { "list", StandInAnswer::json("[1]"), 0 },
        { "charset", StandInAnswer::text(R"({"a":"中"})", "application/json; charset=utf-8"), 0 },
        { "textJson", StandInAnswer::text("{}", "text/json"), 0 },
        { "javascript", StandInAnswer::text("{}", "Text/JavaScript"), 0 },
        { "empty", StandInAnswer::text("", "text/html"), 0, false },
        { "blank", StandInAnswer::text(" ", "text/html"), 0, false },
        { "status500", StandInAnswer::json(R"({"code":1})", 500), kHttpBadStatus },
        { "status404Empty", StandInAnswer::failure(404), kHttpBadStatus },
        { "status302", StandInAnswer::json("{}", 302), kHttpBadStatus },
        { "html", StandInAnswer::text("{}", "text/html"), kHttpBadContentType },
        { "noType", StandInAnswer::text("{}", ""), kHttpBadContentType },
        { "invalid", StandInAnswer::json("{\"code\":"), kHttpBadJSON },
        { "scalar", StandInAnswer::json("42"), kHttpBadJSON },
        { "string", StandInAnswer::json("\"text\""), kHttpBadJSON },
        // A value nested this deeply would overflow a stack when the answer is copied.
        { "deep", StandInAnswer::json(std::string(100000, '[') + std::string(100000, ']')), kHttpBadJSON },
        { "dropped", StandInAnswer::dropped(), kHttpConnectionLost },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.answer(std::string("/") + c.name, c.answer);
        auto outcome = fetch(get(m_server.url(std::string("/") + c.name)));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMainThread);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.code(), c.code) << (*outcome.result ? "" : outcome.result->error().message);
        if (c.code == 0 && *outcome.result) {
            EXPECT_EQ((*outcome.result)->json != nullptr, c.json);
        }
        if (c.code != 0) {
            EXPECT_EQ(outcome.result->error().domain, "http");
        }
    }

    EXPECT_EQ(fetch(get(closedURL)).code(), kHttpNoConnection);
    ::close(closed);
    EXPECT_EQ(fetch(get("ftp://127.0.0.1/file")).code(), kHttpBadURL);

    HttpRequest missingFile = get(m_server.url("/object"));
    missingFile.parts = { HttpPart::fileSlice("file", "a", "", (Directories::tmp() / "none").string()) };
    EXPECT_EQ(fetch(missingFile).code(), kHttpFileError);
    auto small = Directories::tmp() / "small";
    ASSERT_TRUE(writeFileAtomically(small, "0123456789"));
    HttpRequest beyond = get(m_server.url("/object"));
    beyond.parts = { HttpPart::fileSlice("file", "a", "", small.string(), 5, 6) };
    EXPECT_EQ(fetch(beyond).code(), kHttpFileError);

    // Without the JSON rules any status is an answer, with its headers in lower case.
    Outcome<HttpResponse> raw;
    HttpClient::shared().send(get(m_server.url("/status500")), raw.completion());
    ASSERT_TRUE(runUntil([&] { return raw.calls > 0; }));
    ASSERT_TRUE(*raw.result);
    EXPECT_EQ((*raw.result)->status, 500);
    EXPECT_EQ((*raw.result)->body, R"({"code":1})");
    EXPECT_EQ((*raw.result)->headers.at("content-type"), "application/json");
}

// The bytes the process allocates, counted through the sanitizer's allocation hook while
// `counting` is set (none without a sanitizer runtime).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloced)(const volatile void*, std::size_t), void (*freed)(const volatile void*)) __attribute__((weak));
std::atomic<bool> g_countingAllocations { false };
std::atomic<std::uint64_t> g_allocatedBytes { 0 };

bool countAllocations()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks
        && __sanitizer_install_malloc_and_free_hooks(
               [](const volatile void*, std::size_t size) {
                   if (g_countingAllocations.load(std::memory_order_relaxed))
                       g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
               },
               [](const volatile void*) {})
            != 0;
    return installed;
}

// A header repeated ten thousand times arrives joined with ", " in order, and joining it
// costs memory in proportion to its length, not to the square of the repeats (which would
// be some 200 MB here, copied on the transfer thread every request shares).
TEST_F(HttpClientTest, RepeatedHeadersJoinInLinearWork)
{
    if (!countAllocations())
        GTEST_SKIP() << "no sanitizer runtime to count allocations";
    constexpr int kRepeats = 10000;
    auto answer = StandInAnswer::json(R"({"code":1})");
    for (int i = 0; i < kRepeats; ++i)
        answer.headers.emplace_back("X-Repeat", i % 2 ? "ab" : "cd");
    m_server.answer("/repeats", answer);
    Outcome<HttpResponse> outcome;
    g_allocatedBytes = 0;
    g_countingAllocations = true;
    HttpClient::shared().send(get(m_server.url("/repeats")), outcome.completion());
    // A generous guard only: the completion writes into `outcome`, so the test waits for it.
    ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }, 90));
    g_countingAllocations = false;
    ASSERT_TRUE(outcome.result && *outcome.result) << (outcome.result ? (*outcome.result).error().message : "");
    const std::string& joined = (*outcome.result)->headers.at("x-repeat");
    EXPECT_EQ(joined.size(), kRepeats * 4u - 2);
    EXPECT_EQ(joined.substr(0, 14), "cd, ab, cd, ab");
    EXPECT_LT(g_allocatedBytes.load(), 16u << 20) << "bytes allocated for a " << joined.size() << "-byte header";
}

TEST_F(HttpClientTest, CancelEndsTheRequestOnceAndOthersGoOn)
{
    m_server.hold("/slow");
    m_server.answerJSON("/fast", "{}");
    Outcome<JsonAnswer> slow;
    RequestId id = HttpClient::shared().sendJSON(get(m_server.url("/slow")), slow.completion());
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount() == 1; }));
    HttpClient::shared().cancel(id);
    ASSERT_TRUE(runUntil([&] { return slow.calls > 0; }));
    EXPECT_EQ(slow.code(), kHttpCancelled);
    EXPECT_TRUE(slow.onMainThread);

    m_server.release();
    HttpClient::shared().cancel(id); // finished: ignored
    HttpClient::shared().cancel(12345);
    auto fast = fetch(get(m_server.url("/fast")));
    EXPECT_TRUE(fast.result && *fast.result);
    EXPECT_EQ(slow.calls, 1);

    // Cancelled while its answer is on the way: the completion still reports the cancel.
    Outcome<JsonAnswer> late;
    id = HttpClient::shared().sendJSON(get(m_server.url("/fast")), late.completion());
    ASSERT_TRUE(m_server.waitForRequests(3));
    HttpClient::shared().cancel(id);
    ASSERT_TRUE(runUntil([&] { return late.calls > 0; }));
    EXPECT_EQ(late.code(), kHttpCancelled);
    EXPECT_EQ(late.calls, 1);
}

TEST_F(HttpClientTest, ASilentServerTimesOutAndShutdownEndsTransfers)
{
    m_server.hold("/silent");
    HttpRequest request = get(m_server.url("/silent"));
    request.timeoutSeconds = 1;
    EXPECT_EQ(fetch(request).code(), kHttpTimedOut);

    Outcome<JsonAnswer> pending;
    HttpClient::shared().sendJSON(get(m_server.url("/silent")), pending.completion());
    ASSERT_TRUE(runUntil([&] { return m_server.requestCount() == 2; }));
    HttpClient::shared().shutdown();
    ASSERT_TRUE(runUntil([&] { return pending.calls > 0; }));
    EXPECT_EQ(pending.code(), kHttpCancelled);

    // The client starts again on the next request.
    m_server.answerJSON("/again", "[]");
    auto again = fetch(get(m_server.url("/again")));
    EXPECT_TRUE(again.result && *again.result);
}

// A loopback server for one connection: it reads the request and hands the client's socket
// to the answer, on a thread of its own. A derived server starts it once its own members
// are ready and stops it in its destructor, before they go.
class OneClientServer {
public:
    OneClientServer(const OneClientServer&) = delete;
    OneClientServer& operator=(const OneClientServer&) = delete;
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + m_path; }

protected:
    explicit OneClientServer(std::string path)
        : m_path(std::move(path))
    {
    }
    ~OneClientServer() { stop(); }
    void start(std::function<void(int client)> answer)
    {
        m_listener = zun::test::listenOnLoopback(m_port);
        if (m_listener < 0)
            return;
        m_thread = std::thread([this, answer = std::move(answer)] {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            char buffer[4096];
            [[maybe_unused]] auto got = ::recv(client, buffer, sizeof buffer, 0);
            answer(client);
            ::close(client);
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }
    [[nodiscard]] bool stopping() const { return m_stop; }

private:
    std::string m_path;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A server that answers with a header and then drips its body one byte at a time, the
// way a broken or hostile peer can keep a connection alive without ever finishing.
class DripServer : public OneClientServer {
public:
    DripServer()
        : OneClientServer("/drip")
    {
        start([this](int client) {
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[";
            [[maybe_unused]] auto sent = ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
            for (int i = 0; i < 200 && !stopping(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (::send(client, " ", 1, MSG_NOSIGNAL) != 1)
                    break;
            }
        });
    }
    ~DripServer() { stop(); }
};

TEST_F(HttpClientTest, ADrippingServerMeetsTheTotalDeadline)
{
    // Bytes keep coming, so the time-out of silence never fires; the kind's deadline does.
    DripServer server;
    Settings::set("requestDeadlineSeconds", "1");
    auto started = std::chrono::steady_clock::now();
    HttpRequest request = get(server.url());
    request.timeoutSeconds = 60;
    auto outcome = fetch(request);
    EXPECT_EQ(outcome.code(), kHttpTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(HttpClientTest, AnAnswerLargerThanItsKindTakesFailsClearly)
{
    std::string big = "[\"" + std::string(kHttpMaxAnswerBytes, 'x') + "\"]";
    m_server.answer("/big", StandInAnswer::json(big));
    testing::internal::CaptureStderr();
    auto outcome = fetch(get(m_server.url("/big")));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.code(), kHttpAnswerTooLarge);
    EXPECT_EQ(outcome.result->error().domain, "http");
    // The log says how large the refused answer was and the bound it passed.
    EXPECT_NE(log.find("of at least " + std::to_string(kHttpMaxAnswerBytes + 4) + " bytes passed its bound of "
                  + std::to_string(kHttpMaxAnswerBytes) + " bytes"),
        std::string::npos)
        << log;

    // A download takes more, and a request may set its own bound.
    HttpRequest download = get(m_server.url("/big"));
    download.kind = HttpRequest::Kind::Download;
    Outcome<HttpResponse> raw;
    HttpClient::shared().send(download, raw.completion());
    ASSERT_TRUE(runUntil([&] { return raw.calls > 0; }));
    ASSERT_TRUE(*raw.result);
    EXPECT_EQ((*raw.result)->body.size(), big.size());
    download.maxBodyBytes = 1000;
    Outcome<HttpResponse> small;
    HttpClient::shared().send(download, small.completion());
    ASSERT_TRUE(runUntil([&] { return small.calls > 0; }));
    EXPECT_EQ(small.code(), kHttpAnswerTooLarge);
}

// A server that answers one request with a head of its own making and then the body in
// pieces of 64 KiB, `pauseMs` apart, and closes the connection: a proxy's ways of sending
// an answer, lengths that lie included.
class RawAnswerServer : public OneClientServer {
public:
    RawAnswerServer(std::string head, std::string body, int pauseMs)
        : OneClientServer("/raw")
        , m_head(std::move(head))
        , m_body(std::move(body))
        , m_pauseMs(pauseMs)
    {
        start([this](int client) {
            bool ok = ::send(client, m_head.data(), m_head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m_head.size());
            for (std::size_t at = 0; ok && at < m_body.size() && !stopping(); at += 64 * 1024) {
                if (m_pauseMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
                std::size_t size = std::min<std::size_t>(64 * 1024, m_body.size() - at);
                ok = ::send(client, m_body.data() + at, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
            }
        });
    }
    ~RawAnswerServer() { stop(); }

private:
    std::string m_head;
    std::string m_body;
    int m_pauseMs;
};

// The text compressed as a gzip stream or, as HTTP's "deflate" is, a zlib stream.
std::string compressed(const std::string& text, bool gzip)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The body in the chunks of "Transfer-Encoding: chunked", with the closing chunk.
std::string chunked(const std::string& body)
{
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 100000) {
        std::size_t size = std::min<std::size_t>(100000, body.size() - at);
        char length[32];
        std::snprintf(length, sizeof length, "%zx\r\n", size);
        out += length + body.substr(at, size) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

TEST_F(HttpClientTest, AnAnswerPastTheCapFailsOnceHoweverItIsSent)
{
    // A JSON answer a mebibyte past the cap, and one well under it.
    const std::string big = R"({"code":1,"padding":")" + std::string(kHttpMaxAnswerBytes + 1024 * 1024, 'p') + "\"}";
    const std::string small = R"({"code":1,"padding":")" + std::string(1024 * 1024, 'p') + "\"}";
    auto head = [](const std::string& fields) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n" + fields + "\r\n";
    };
    auto length = [](std::size_t bytes) { return "Content-Length: " + std::to_string(bytes) + "\r\n"; };
    struct Case {
        const char* name;
        std::string head;
        std::string body;
        int pauseMs;
        int code;
    };
    const std::string gzipped = compressed(big, true);
    const std::string deflated = compressed(big, false);
    const Case cases[] = {
        { "chunked without a length", head("Transfer-Encoding: chunked\r\n"), chunked(big), 0, kHttpAnswerTooLarge },
        { "no length, ended by the close", head(""), big, 0, kHttpAnswerTooLarge },
        // The cap counts what the answer decodes to, not the few kilobytes that came.
        { "gzip", head("Content-Encoding: gzip\r\n" + length(gzipped.size())), gzipped, 0, kHttpAnswerTooLarge },
        { "deflate, chunked", head("Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n"), chunked(deflated), 0,
            kHttpAnswerTooLarge },
        { "gzip cut short", head("Content-Encoding: gzip\r\n" + length(gzipped.size())),
            gzipped.substr(0, gzipped.size() / 2), 0, kHttpConnectionLost },
        // Only the announced bytes are read: a JSON answer cut in the middle.
        { "a length that says less", head(length(1000)), big, 0, kHttpBadJSON },
        { "a length that says more", head(length(2 * big.size())), big, 0, kHttpAnswerTooLarge },
        { "a length that says more, under the cap", head(length(2 * small.size())), small, 0, kHttpConnectionLost },
        { "closed before the length", head(length(small.size())), small.substr(0, small.size() / 2), 0,
            kHttpConnectionLost },
        // A length past the cap is refused as it is read, before the body.
        { "closed before a length past the cap", head(length(big.size())), big.substr(0, big.size() / 2), 0,
            kHttpAnswerTooLarge },
        { "trickling", head(length(big.size())), big, 2, kHttpAnswerTooLarge },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawAnswerServer server(c.head, c.body, c.pauseMs);
        Outcome<JsonAnswer> outcome;
        HttpClient::shared().sendJSON(get(server.url()), outcome.completion());
        ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }, 30));
        EXPECT_EQ(outcome.code(), c.code) << (*outcome.result ? "" : outcome.result->error().message);
        // Whatever the server does after, the completion has run for good.
        runFor(0.2);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMainThread);
    }
}

// A server that sends a head of its own making and the first bytes of a body, then keeps
// the connection open without sending more until the client closes it: a client that
// waits for the body its head announced would wait for good.
class HeldBodyServer : public OneClientServer {
public:
    HeldBodyServer(std::string head, std::string body)
        : OneClientServer("/held")
        , m_sent(std::move(head) + std::move(body))
    {
        start([this](int client) {
            if (::send(client, m_sent.data(), m_sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(m_sent.size()))
                return;
            char buffer[256];
            while (!stopping()) {
                pollfd ready { client, POLLIN, 0 };
                if (::poll(&ready, 1, 50) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0)
                    return;
            }
        });
    }
    ~HeldBodyServer() { stop(); }

private:
    std::string m_sent;
};

// A reader that takes whatever comes.
class AcceptingReader : public JsonAnswerReader {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
};

// An answer whose head announces a body past the bound it would be taken with is refused
// as soon as its head is read, whatever the server does after: the sign-in's answer past
// its gibibyte does not cost a gibibyte of waiting and disk first. The bound is the one of
// the answer's kind and status; a compressed answer's length is not what it decodes to,
// and an answer within its bound is taken as it comes.
TEST_F(HttpClientTest, AnAnswerAnnouncingMoreThanItsBoundIsRefusedAtItsHead)
{
    const std::uint64_t handOver = kHttpMaxHandOverAnswerBytes;
    const std::string gzipped = compressed("[1,2]", true);
    struct Case {
        const char* name;
        bool reading;
        int status;
        std::string fields;
        std::uint64_t announced;
        std::string body;
        std::uint64_t bound; // 0: taken, not refused
    };
    const Case cases[] = {
        { "a sign-in's answer past its bound", true, 200, "", handOver + 1, "[1", handOver },
        { "a sign-in's answer at its bound", true, 200, "", handOver, "[1", 0 },
        { "a compressed sign-in's answer", true, 200, "Content-Encoding: gzip\r\n", 2 * handOver, gzipped, 0 },
        { "an error's body past the bound of error bodies", true, 500, "", kHttpMaxAnswerBytes + 1, "[1",
            kHttpMaxAnswerBytes },
        { "a JSON answer past the cap", false, 200, "", kHttpMaxAnswerBytes + 1, "[1", kHttpMaxAnswerBytes },
        { "a JSON answer twice past the cap", false, 200, "", 2 * handOver, "[1", kHttpMaxAnswerBytes },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldBodyServer server("HTTP/1.1 " + std::to_string(c.status)
                + " X\r\nContent-Type: application/json\r\nConnection: close\r\n" + c.fields
                + "Content-Length: " + std::to_string(c.announced) + "\r\n\r\n",
            c.body);
        HttpRequest request = get(server.url());
        int calls = 0;
        int code = 0;
        bool began = false;
        testing::internal::CaptureStderr();
        RequestId id = 0;
        if (c.reading) {
            request.maxBodyBytes = handOver;
            id = HttpClient::shared().sendJSONReading(
                request, std::make_shared<AcceptingReader>(),
                [&](Result<void> read) {
                    ++calls;
                    code = read ? 0 : read.error().code;
                },
                [&] { began = true; });
        } else {
            id = HttpClient::shared().sendJSON(request, [&](Result<JsonAnswer> answer) {
                ++calls;
                code = answer ? 0 : answer.error().code;
            });
        }
        if (c.bound > 0) {
            bool ended = runUntil([&] { return calls > 0; });
            std::string log = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(ended);
            EXPECT_EQ(code, kHttpAnswerTooLarge);
            EXPECT_FALSE(began);
            EXPECT_NE(log.find("that announced " + std::to_string(c.announced) + " bytes passed its bound of "
                          + std::to_string(c.bound) + " bytes and was refused before its body"),
                std::string::npos)
                << log;
            continue;
        }
        // Taken: its body begins, and the request waits for the rest until it is cancelled.
        bool taken = runUntil([&] { return began; });
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(taken) << log;
        EXPECT_EQ(calls, 0);
        HttpClient::shared().cancel(id);
        ASSERT_TRUE(runUntil([&] { return calls > 0; }));
        EXPECT_EQ(code, kHttpCancelled);
    }
}

TEST_F(HttpClientTest, ConnectionsPerServerAndInAllAreBoundedAndTheRestWait)
{
    // Five servers, twelve pictures asked of each, then four answers of each: pictures hold
    // at most six connections of a server and twenty-eight in all, the answers take the rest
    // up to eight a server and thirty-two in all; the others wait, and every one is answered
    // in the end.
    std::vector<std::unique_ptr<HttpStandIn>> servers;
    for (int i = 0; i < 5; ++i) {
        servers.push_back(std::make_unique<HttpStandIn>());
        servers.back()->hold("/face", StandInAnswer::text("png", "image/png"));
        servers.back()->hold("/api", StandInAnswer::json(R"({"code":1})"));
    }
    auto arrived = [&](const std::string& route) {
        std::size_t total = 0;
        for (auto& server : servers)
            total += server->requestsTo(route).size();
        return total;
    };
    std::vector<Outcome<HttpResponse>> pictures(60);
    std::vector<RequestId> ids;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        ids.push_back(HttpClient::shared().send(
            get(servers[i % servers.size()]->url("/face?n=" + std::to_string(i))), pictures[i].completion()));
    ASSERT_TRUE(runUntil([&] { return arrived("/face") >= 28; }));
    runFor(0.5);
    EXPECT_EQ(arrived("/face"), 28u);
    for (auto& server : servers)
        EXPECT_LE(server->requestsTo("/face").size(), 6u);

    std::vector<Outcome<JsonAnswer>> answers(20);
    for (std::size_t i = 0; i < answers.size(); ++i)
        HttpClient::shared().sendJSON(
            get(servers[i % servers.size()]->url("/api?n=" + std::to_string(i))), answers[i].completion());
    ASSERT_TRUE(runUntil([&] { return arrived("/face") + arrived("/api") >= 32; }));
    runFor(0.5);
    EXPECT_EQ(arrived("/face") + arrived("/api"), 32u);
    for (auto& server : servers)
        EXPECT_LE(server->requestCount(), 8u);

    // A waiting request can be cancelled before it was ever sent.
    HttpClient::shared().cancel(ids.back());
    ASSERT_TRUE(runUntil([&] { return pictures.back().calls > 0; }));
    EXPECT_EQ(pictures.back().code(), kHttpCancelled);

    for (auto& server : servers) {
        server->answer("/face", StandInAnswer::text("png", "image/png"));
        server->answer("/api", StandInAnswer::json(R"({"code":1})"));
        server->release();
    }
    auto allDone = [](auto& outcomes) {
        return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o.calls > 0; });
    };
    ASSERT_TRUE(runUntil([&] { return allDone(pictures) && allDone(answers); }, 60));
    for (std::size_t i = 0; i + 1 < pictures.size(); ++i) {
        ASSERT_TRUE(pictures[i].result && *pictures[i].result) << i;
        EXPECT_EQ((*pictures[i].result)->status, 200) << i;
    }
    for (auto& answer : answers)
        EXPECT_TRUE(answer.result && *answer.result);
    EXPECT_EQ(arrived("/face"), 59u);
}

TEST_F(HttpClientTest, AnAnswerNeverWaitsBehindPicturesAndGoesBeforeWaitingOnes)
{
    // Twenty pictures that the server holds: six reach it, the rest wait. An answer asked
    // after them goes at once and arrives while every picture is still held.
    HttpStandIn server;
    server.hold("/face", StandInAnswer::text("png", "image/png"));
    server.answerJSON("/api", R"({"code":1})");
    std::vector<Outcome<HttpResponse>> pictures(20);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        HttpClient::shared().send(get(server.url("/face?n=" + std::to_string(i))), pictures[i].completion());
    ASSERT_TRUE(runUntil([&] { return server.requestsTo("/face").size() >= 6; }));
    Outcome<JsonAnswer> answer;
    HttpClient::shared().sendJSON(get(server.url("/api")), answer.completion());
    ASSERT_TRUE(runUntil([&] { return answer.calls > 0; })) << "the answer waited behind the pictures";
    EXPECT_TRUE(*answer.result);
    EXPECT_EQ(server.requestsTo("/face").size(), 6u);
    EXPECT_TRUE(std::none_of(pictures.begin(), pictures.end(), [](auto& o) { return o.calls > 0; }));

    // Answers that the server holds too fill its other two connections; one more waits, and
    // takes the first connection that frees before the pictures that came before it.
    server.hold("/slow", StandInAnswer::json(R"({"code":1})"));
    std::vector<Outcome<JsonAnswer>> slow(2);
    for (auto& outcome : slow)
        HttpClient::shared().sendJSON(get(server.url("/slow")), outcome.completion());
    ASSERT_TRUE(runUntil([&] { return server.requestsTo("/slow").size() >= 2; }));
    Outcome<JsonAnswer> late;
    HttpClient::shared().sendJSON(get(server.url("/api?late")), late.completion());
    runFor(0.3);
    EXPECT_EQ(late.calls, 0) << "sent past the server's limit";
    EXPECT_EQ(server.requestCount(), 9u);

    server.release();
    ASSERT_TRUE(runUntil([&] { return late.calls > 0; })) << "the answer waited behind the pictures";
    EXPECT_TRUE(*late.result);
    EXPECT_LT(server.requestsTo("/face").size(), 20u) << "every picture went before the answer";

    server.answer("/face", StandInAnswer::text("png", "image/png"));
    server.answer("/slow", StandInAnswer::json(R"({"code":1})"));
    server.release();
    ASSERT_TRUE(runUntil(
        [&] { return std::all_of(pictures.begin(), pictures.end(), [](auto& o) { return o.calls > 0; }); }, 30));
}

TEST_F(HttpClientTest, RedirectsStayOnTheirServerAndNeverCarryABody)
{
    HttpStandIn other;
    m_server.answerJSON("/target", R"({"here":1})");
    other.answerJSON("/target", R"({"elsewhere":1})");
    struct Case {
        const char* name;
        std::string location;
        bool post;
        long status; // what the client reports
        std::size_t atTarget; // requests that reached m_server's /target
        std::size_t atOther;
    };
    const std::string sameServer = m_server.url("/target");
    const std::string otherPort = other.url("/target");
    const std::string otherHost = "http://localhost:" + std::to_string(m_server.port()) + "/target";
    const std::string otherScheme = "https://127.0.0.1:" + std::to_string(m_server.port()) + "/target";
    const Case cases[] = {
        { "same server", sameServer, false, 200, 1, 0 },
        { "same server, relative", "/target?x=1", false, 200, 1, 0 },
        { "another port", otherPort, false, 307, 0, 0 },
        { "another host name", otherHost, false, 307, 0, 0 },
        { "another scheme", otherScheme, false, 307, 0, 0 },
        { "a form to the same server", sameServer, true, 307, 0, 0 },
        { "a form to another server", otherPort, true, 307, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearRequests();
        other.clearRequests();
        m_server.answer("/moved", [&] {
            StandInAnswer answer = StandInAnswer::text("moved", "text/plain", 307);
            answer.headers.emplace_back("Location", c.location);
            return answer;
        }());
        HttpRequest request = get(m_server.url("/moved"));
        if (c.post)
            request.form = { { "login", "neo" }, { "password", "secret" } };
        Outcome<HttpResponse> outcome;
        HttpClient::shared().send(request, outcome.completion());
        ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.result && *outcome.result) << outcome.code();
        EXPECT_EQ((*outcome.result)->status, c.status);
        EXPECT_EQ(m_server.requestsTo("/target").size(), c.atTarget);
        EXPECT_EQ(other.requestCount(), c.atOther);
    }

    // A loop of redirects on one server ends with the last answer, not for ever.
    m_server.clearRequests();
    StandInAnswer loop = StandInAnswer::text("again", "text/plain", 302);
    loop.headers.emplace_back("Location", "/loop");
    m_server.answer("/loop", loop);
    Outcome<HttpResponse> looped;
    HttpClient::shared().send(get(m_server.url("/loop")), looped.completion());
    ASSERT_TRUE(runUntil([&] { return looped.calls > 0; }));
    ASSERT_TRUE(looped.result && *looped.result);
    EXPECT_EQ((*looped.result)->status, 302);
    EXPECT_EQ(m_server.requestCount(), 11u);
}

}

namespace {

// A server that answers one GET with `announced` bytes of a known pattern, made as they
// are sent so that the test process never holds the body; it closes the connection after
// `sent` bytes (a dropped transfer when fewer than announced) or, with `stall`, waits
// there until it is destroyed.
class StreamServer : public OneClientServer {
public:
    StreamServer(std::uint64_t announced, std::uint64_t sent, bool stall = false)
        : OneClientServer("/file")
        , m_announced(announced)
        , m_sent(sent)
        , m_stall(stall)
    {
        start([this](int client) { answer(client); });
    }
    ~StreamServer() { stop(); }
    // Whether the body has been sent as far as it goes.
    [[nodiscard]] bool stalled() const { return m_stalled; }

    [[nodiscard]] static char byteAt(std::uint64_t offset) { return static_cast<char>(offset % 251); }

private:
    void answer(int client)
    {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + std::to_string(m_announced) + "\r\nConnection: close\r\n\r\n";
        bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
        std::string chunk;
        for (std::uint64_t at = 0; ok && at < m_sent && !stopping();) {
            std::uint64_t size = std::min<std::uint64_t>(64 * 1024, m_sent - at);
            chunk.resize(size);
            for (std::uint64_t i = 0; i < size; ++i)
                chunk[i] = byteAt(at + i);
            ok = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(chunk.size());
            at += size;
        }
        m_stalled = true;
        while (m_stall && !stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::uint64_t m_announced;
    std::uint64_t m_sent;
    bool m_stall;
    std::atomic<bool> m_stalled = false;
};

// The most memory this process has held at once, in MiB.
long peakMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The files of a folder, by name.
std::vector<std::string> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HttpDownloadTest : public HttpClientTest {
protected:
    void SetUp() override
    {
        HttpClientTest::SetUp();
        m_folder = home() / "downloads";
        std::filesystem::create_directories(m_folder);
        m_destination = m_folder / "video.mp4";
        // What was there before: a failed download must leave it as it was.
        std::ofstream(m_destination) << "old";
    }

    Outcome<HttpResponse> download(const std::string& url, std::function<void(RequestId)> whileRunning = {})
    {
        HttpRequest request = get(url);
        request.kind = HttpRequest::Kind::Download;
        request.downloadPath = m_destination.string();
        Outcome<HttpResponse> outcome;
        RequestId id = HttpClient::shared().send(request, outcome.completion());
        if (whileRunning)
            whileRunning(id);
        EXPECT_TRUE(runUntil([&] { return outcome.calls > 0; }, 120));
        return outcome;
    }
    [[nodiscard]] std::string contents() const
    {
        std::ifstream in(m_destination, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_destination;
};

TEST_F(HttpDownloadTest, ALargeDownloadGoesToItsFileWithFlatMemory)
{
    constexpr std::uint64_t kSize = 64ull * 1024 * 1024;
    StreamServer server(kSize, kSize);
    long before = peakMiB();
    auto outcome = download(server.url());
    ASSERT_TRUE(outcome.result && *outcome.result) << outcome.result->error().message;
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ((*outcome.result)->status, 200);
    EXPECT_TRUE((*outcome.result)->body.empty());
    // Well below the 64 MiB that holding the answer would take.
    EXPECT_LT(peakMiB() - before, 24);

    ASSERT_EQ(std::filesystem::file_size(m_destination), kSize);
    std::ifstream in(m_destination, std::ios::binary);
    std::vector<char> block(1024 * 1024);
    bool same = true;
    for (std::uint64_t at = 0; at < kSize && same; at += block.size()) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        for (std::size_t i = 0; i < block.size() && same; i += 4093)
            same = block[i] == StreamServer::byteAt(at + i);
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(std::filesystem::status(m_destination).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(filesIn(m_folder), std::vector<std::string> { "video.mp4" });
}

TEST_F(HttpDownloadTest, AFailedOrCancelledDownloadLeavesNoFileAndKeepsWhatWasThere)
{
    {
        // The connection drops after a quarter of what was announced.
        StreamServer server(4 * 1024 * 1024, 1024 * 1024);
        EXPECT_EQ(download(server.url()).code(), kHttpConnectionLost);
    }
    {
        StreamServer server(4 * 1024 * 1024, 1024 * 1024, true);
        auto outcome = download(server.url(), [&](RequestId id) {
            EXPECT_TRUE(runUntil([&] { return server.stalled(); }));
            HttpClient::shared().cancel(id);
        });
        EXPECT_EQ(outcome.code(), kHttpCancelled);
    }
    {
        // Larger than the setting allows.
        Settings::set("downloadMaxBytes", "100000");
        StreamServer server(1024 * 1024, 1024 * 1024);
        EXPECT_EQ(download(server.url()).code(), kHttpAnswerTooLarge);
    }
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(filesIn(m_folder), std::vector<std::string> { "video.mp4" });

    // Another status keeps its body in memory and the file as it was; a folder that is
    // missing is a file error.
    m_server.fail("/missing", 404, "no such file");
    auto missing = download(m_server.url("/missing"));
    ASSERT_TRUE(missing.result && *missing.result);
    EXPECT_EQ((*missing.result)->status, 404);
    EXPECT_EQ((*missing.result)->body, "no such file");
    EXPECT_EQ(contents(), "old");
    m_server.answer("/small", StandInAnswer::text("new", "application/octet-stream"));
    m_destination = m_folder / "gone" / "video.mp4";
    EXPECT_EQ(download(m_server.url("/small")).code(), kHttpFileError);
    m_destination = m_folder / "video.mp4";
    EXPECT_EQ(filesIn(m_folder), std::vector<std::string> { "video.mp4" });

    // A whole answer, empty or not, replaces the file.
    auto small = download(m_server.url("/small"));
    ASSERT_TRUE(small.result && *small.result);
    EXPECT_EQ(contents(), "new");
    m_server.answer("/empty", StandInAnswer::text("", "application/octet-stream"));
    ASSERT_TRUE(download(m_server.url("/empty")).result);
    EXPECT_EQ(contents(), "");
    EXPECT_EQ(filesIn(m_folder), std::vector<std::string> { "video.mp4" });
}

}
