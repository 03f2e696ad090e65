// Large JSON answers read as they are parsed (HttpClient::sendJSONReading): the rules of JSON
// answers as the reader sees them, a large body that goes to an unnamed file instead of
// memory, a disk that cannot take the body, and a cancel or a shutdown that stops a reading
// under way.

#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpClient.h"
#include "kit/net/JsonAnswerReader.h"
#include "support/Fixture.h"
#include "support/HttpStandIn.h"
#include "support/Loopback.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kit;
using zun::test::HttpStandIn;
using zun::test::StandInAnswer;

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes of the heap in use now. The sanitizer's own count, where it runs: what it keeps
// of freed blocks to catch late uses would make the resident memory say little.
std::size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A reader that writes its events down compactly ({a:[1,"x"]}), or only counts the texts
// and their bytes for a large answer and notes the most heap in use at any of them; it can
// hold its first event until it is let go.
class EventLog : public JsonAnswerReader {
public:
    explicit EventLog(bool keepText = true)
        : m_keepText(keepText)
    {
    }

    bool null() override { return take("null"); }
    bool boolean(bool value) override { return take(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return take(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return take(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& text) override { return take(text); }
    bool string(string_t& value) override
    {
        ++texts;
        textBytes += value.size();
        if (!m_keepText) {
            mostHeapInUse = std::max(mostHeapInUse, heapInUse());
            return take("");
        }
        return take("\"" + value + "\"");
    }
    bool start_object(std::size_t) override { return take("{"); }
    bool key(string_t& value) override { return value != "refuse" && take(value + ":"); }
    bool end_object() override { return take("}"); }
    bool start_array(std::size_t) override { return take("["); }
    bool end_array() override { return take("]"); }

    void holdFirstEvent() { m_held = true; }
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_wake.notify_all();
    }

    std::string log;
    std::atomic<int> events = 0;
    std::atomic<bool> firstEventSeen = false;
    std::size_t texts = 0;
    std::uint64_t textBytes = 0;
    std::size_t mostHeapInUse = 0;

private:
    bool take(const std::string& event)
    {
        if (events++ == 0) {
            firstEventSeen = true;
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_held; });
        }
        if (m_keepText)
            log += (log.empty() || log.back() == '[' || log.back() == '{' || log.back() == ':' || event == "]"
                               || event == "}"
                           ? ""
                           : ",")
                + event;
        return true;
    }

    bool m_keepText;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false;
};

// The completion of one reading and what came before it.
struct ReadOutcome {
    int calls = 0;
    bool onMainThread = true;
    std::optional<Result<void>> result;
    std::vector<std::string> order;

    [[nodiscard]] int code() const { return result && !*result ? result->error().code : 0; }
};

// A server that answers one request with a JSON list of `count` texts of `length` letters
// each, made as they are sent so that the test process never holds the body.
class JsonStreamServer {
public:
    JsonStreamServer(int count, std::size_t length)
        : m_count(count)
        , m_length(length)
    {
        m_listener = zun::test::listenOnLoopback(m_port);
        if (m_listener >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~JsonStreamServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    JsonStreamServer(const JsonStreamServer&) = delete;
    JsonStreamServer& operator=(const JsonStreamServer&) = delete;

    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/texts"; }
    // "[" + count texts of length letters in quotes, with commas + "]".
    [[nodiscard]] std::uint64_t bodySize() const
    {
        return 2 + static_cast<std::uint64_t>(m_count) * (m_length + 2) + static_cast<std::uint64_t>(m_count - 1);
    }

private:
    void serve()
    {
        int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char request[4096];
        [[maybe_unused]] auto got = ::recv(client, request, sizeof request, 0);
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(bodySize()) + "\r\nConnection: close\r\n\r\n[";
        bool ok = send(client, head);
        std::string text = "\"" + std::string(m_length, 'a') + "\"";
        for (int i = 0; ok && i < m_count; ++i)
            ok = send(client, i + 1 < m_count ? text + "," : text + "]");
        ::close(client);
    }
    static bool send(int client, const std::string& bytes)
    {
        return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    int m_count;
    std::size_t m_length;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

class HttpReadingTest : public zun::test::Fixture {
protected:
    void TearDown() override
    {
        HttpClient::shared().shutdown();
        Fixture::TearDown();
    }

    // Sends a request whose answer the reader reads; the outcome fills in on the main loop.
    RequestId read(const std::string& url, const std::shared_ptr<EventLog>& reader, ReadOutcome& outcome)
    {
        HttpRequest request;
        request.url = url;
        request.maxBodyBytes = kHttpMaxHandOverAnswerBytes;
        return HttpClient::shared().sendJSONReading(
            request, reader,
            [&outcome](Result<void> result) {
                ++outcome.calls;
                outcome.onMainThread = outcome.onMainThread && RunLoop::main().isMainThread();
                outcome.result = std::move(result);
                outcome.order.emplace_back("completion");
            },
            [&outcome] {
                outcome.onMainThread = outcome.onMainThread && RunLoop::main().isMainThread();
                outcome.order.emplace_back("begins");
            });
    }

    HttpStandIn m_server;
};

TEST_F(HttpReadingTest, TheRulesOfJsonAnswersHoldForAReadAnswer)
{
    std::string deepest(64, '['), tooDeep(65, '[');
    deepest += std::string(64, ']');
    tooDeep += std::string(65, ']');
    struct Case {
        const char* name;
        StandInAnswer answer;
        int code;
        // The events the reader saw, for an answer that was read.
        std::string events;
        // Whether the reader's hook heard that the body began.
        bool began;
    };
    const Case cases[] = {
        { "object", StandInAnswer::json(R"({"a":[1,"x",null,true,2.5,-3],"b":{}})"), 0,
            R"({a:[1,"x",null,true,2.5,-3],b:{}})", true },
        { "list", StandInAnswer::text("[1]", "text/javascript; charset=utf-8"), 0, "[1]", true },
        { "blanks", StandInAnswer::json(" \r\n\t "), 0, "", true },
        { "no body, no JSON type", StandInAnswer::text("", "text/plain"), 0, "", false },
        { "nested to the bound", StandInAnswer::json(deepest), 0, deepest, true },
        { "status500", StandInAnswer::json(R"({"code":1})", 500), kHttpBadStatus, "", false },
        { "html", StandInAnswer::text("<html></html>", "text/html"), kHttpBadContentType, "", true },
        { "invalid", StandInAnswer::json(R"({"code":)"), kHttpBadJSON, "", true },
        { "a number at the top", StandInAnswer::json("42"), kHttpBadJSON, "", true },
        { "text after the value", StandInAnswer::json("{} {}"), kHttpBadJSON, "", true },
        { "nested too deep", StandInAnswer::json(tooDeep), kHttpBadJSON, "", true },
        { "refused by the reader", StandInAnswer::json(R"({"refuse":1})"), kHttpBadJSON, "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.answer("/answer", c.answer);
        auto reader = std::make_shared<EventLog>();
        ReadOutcome outcome;
        read(m_server.url("/answer"), reader, outcome);
        ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.code(), c.code) << (*outcome.result ? "" : outcome.result->error().message);
        if (c.code == 0) {
            EXPECT_EQ(reader->log, c.events);
        }
        EXPECT_TRUE(outcome.onMainThread);
        auto expected
            = c.began ? std::vector<std::string> { "begins", "completion" } : std::vector<std::string> { "completion" };
        EXPECT_EQ(outcome.order, expected);
    }
    // Nothing of any answer is left in the home's tmp/.
    EXPECT_TRUE(std::filesystem::is_empty(Directories::tmp()));
}

// 16 MiB of texts: the body goes to a file as it arrives and the reader takes it from
// there, so that the process holds a piece of it at a time, not the whole; the file has no
// name and leaves nothing behind.
TEST_F(HttpReadingTest, ALargeAnswerIsReadFromAnUnnamedFileWithFlatMemory)
{
    constexpr int kTexts = 16;
    constexpr std::size_t kLength = 1024 * 1024;
    JsonStreamServer server(kTexts, kLength);
    auto reader = std::make_shared<EventLog>(false);
    ReadOutcome outcome;
    std::optional<HttpClient::AnswerProgress> whenBegun;
    std::size_t before = heapInUse();
    HttpRequest request;
    request.url = server.url();
    request.maxBodyBytes = kHttpMaxHandOverAnswerBytes;
    RequestId id = 0;
    id = HttpClient::shared().sendJSONReading(
        request, reader,
        [&](Result<void> result) {
            ++outcome.calls;
            outcome.result = std::move(result);
        },
        [&] { whenBegun = HttpClient::shared().answerProgress(id); });
    ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }, 60));
    ASSERT_TRUE(outcome.result && *outcome.result) << outcome.result->error().message;
    EXPECT_EQ(reader->texts, std::size_t(kTexts));
    EXPECT_EQ(reader->textBytes, kTexts * kLength);
    // Well below the 16 MiB that holding the body would take: a text and a piece of the file.
    EXPECT_LT(reader->mostHeapInUse - std::min(before, reader->mostHeapInUse), 6 * kLength);

    ASSERT_TRUE(whenBegun);
    EXPECT_EQ(whenBegun->announced, server.bodySize());
    EXPECT_GT(whenBegun->received, 0u);
    EXPECT_FALSE(whenBegun->reading);
    EXPECT_FALSE(HttpClient::shared().answerProgress(id)) << "the request is over";
    EXPECT_TRUE(std::filesystem::is_empty(Directories::tmp()));
}

// A disk that takes only the first mebibyte of the body: the answer, which the server
// hands over once, is kept in memory instead and read whole.
TEST_F(HttpReadingTest, AnAnswerThatTheDiskCannotTakeIsKeptInMemory)
{
    constexpr int kTexts = 4;
    constexpr std::size_t kLength = 1024 * 1024;
    JsonStreamServer server(kTexts, kLength);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto reader = std::make_shared<EventLog>(false);
    ReadOutcome outcome;
    testing::internal::CaptureStderr();
    read(server.url(), reader, outcome);
    bool ended = runUntil([&] { return outcome.calls > 0; }, 60);
    std::string log = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(outcome.result && *outcome.result) << outcome.result->error().message;
    EXPECT_EQ(reader->texts, std::size_t(kTexts));
    EXPECT_EQ(reader->textBytes, kTexts * kLength);
    EXPECT_NE(log.find("the rest of it is kept in memory"), std::string::npos) << log;
}

// A reading under way stops at its next event, when its request is cancelled and when the
// client shuts down (as at a quit), and ends as cancelled.
TEST_F(HttpReadingTest, ACancelOrAShutdownStopsAReadingUnderWay)
{
    for (bool shutdown : { false, true }) {
        SCOPED_TRACE(shutdown ? "shutdown" : "cancel");
        m_server.answerJSON("/answer", R"({"a":[1,2,3,4,5,6,7,8,9]})");
        auto reader = std::make_shared<EventLog>();
        reader->holdFirstEvent();
        ReadOutcome outcome;
        RequestId id = read(m_server.url("/answer"), reader, outcome);
        ASSERT_TRUE(runUntil([&] { return reader->firstEventSeen.load(); }));
        if (!shutdown) {
            HttpClient::shared().cancel(id);
            reader->letGo();
        } else {
            std::thread stopper([] { HttpClient::shared().shutdown(); });
            // Once the client refuses new requests it is stopping, and so is the reading.
            struct Probe {
                bool stopping = false;
                bool probing = false;
            };
            auto probe = std::make_shared<Probe>();
            bool seen = runUntil([&] {
                if (!probe->probing) {
                    probe->probing = true;
                    HttpRequest request;
                    request.url = "http://127.0.0.1:1/";
                    HttpClient::shared().sendJSON(request, [probe](Result<JsonAnswer> result) {
                        probe->probing = false;
                        probe->stopping = !result && result.error().message == "the client was shut down";
                    });
                }
                return probe->stopping;
            });
            reader->letGo();
            stopper.join();
            ASSERT_TRUE(seen);
        }
        ASSERT_TRUE(runUntil([&] { return outcome.calls > 0; }));
        EXPECT_EQ(outcome.code(), kHttpCancelled);
        EXPECT_EQ(reader->events, 1) << "no event after the stop";
        EXPECT_EQ(outcome.calls, 1);
    }
}

}
