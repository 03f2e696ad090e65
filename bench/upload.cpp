// Upload speed of the sliced uploader: a 64 MiB recording through the whole chain (cut into
// slices, task, 64 slices of 1 MiB one after another, completion check, thumbnail) to a local
// server, beside the curl command line sending the same requests after the same cutting, and
// the cutting into slice files alone. The server keeps connections alive, reads every body to
// its end and answers each step as the community's server would. Run pinned to two cores:
// taskset -c 0,1 bench_upload.
//
// ChainOverCurl is the comparison: rounds of our chain and curl alternated (each timed the same
// way: the cutting, then the requests, one process of curl for all of them on one kept-alive
// connection), after one unmeasured run of each; it reports the ratio ours / curl per round as
// min, median and max.

#include "Common/UploadManager/UploaderManager.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Model/Record/RecordObject.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t kMovieSize = 64 * 1'048'576;
constexpr std::uint64_t kSlices = 64;
const std::string kMovieName = "1418000000.mov";

// A small HTTP/1.1 server on 127.0.0.1: one thread per connection, which serves the requests
// of its connection one after another and keeps it open, as the community's server does; each
// body is read and counted but not kept. Only the head of a request is read as text.
class SinkServer {
public:
    SinkServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 64);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~SinkServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    [[nodiscard]] std::uint16_t port() const { return m_port; }
    [[nodiscard]] std::uint64_t bodyBytes() const { return m_bodyBytes; }
    [[nodiscard]] std::uint64_t requests() const { return m_requests; }
    [[nodiscard]] std::uint64_t connections() const { return m_connections; }
    // Requests whose body this server could not delimit (neither a length nor none).
    [[nodiscard]] std::uint64_t unreadable() const { return m_unreadable; }

private:
    void acceptLoop()
    {
        for (;;) {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            ++m_connections;
            std::thread([this, client] { serve(client); }).detach();
        }
    }

    // The value of a header in a head already lowercased, empty without one.
    static std::string header(const std::string& lowerHead, const std::string& name)
    {
        auto at = lowerHead.find("\r\n" + name + ":");
        if (at == std::string::npos)
            return {};
        auto start = at + 3 + name.size();
        auto end = lowerHead.find("\r\n", start);
        std::string value = lowerHead.substr(start, end - start);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }

    void serve(int client)
    {
        std::vector<char> buffer(256 * 1024);
        // Bytes read past the request before, which begin the next one.
        std::string pending;
        for (;;) {
            std::size_t headEnd;
            while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
                ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    ::close(client);
                    return;
                }
                pending.append(buffer.data(), static_cast<std::size_t>(n));
            }
            std::string head = pending.substr(0, headEnd + 4);
            pending.erase(0, headEnd + 4);
            std::string lowerHead = head;
            for (auto& c : lowerHead)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (header(lowerHead, "expect") == "100-continue")
                ::send(client, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
            if (!header(lowerHead, "transfer-encoding").empty())
                ++m_unreadable;
            std::uint64_t length = std::strtoull(header(lowerHead, "content-length").c_str(), nullptr, 10);
            std::uint64_t received = std::min<std::uint64_t>(length, pending.size());
            pending.erase(0, received);
            while (received < length) {
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - received));
                ssize_t n = ::recv(client, buffer.data(), want, 0);
                if (n <= 0)
                    break;
                received += static_cast<std::uint64_t>(n);
            }
            m_bodyBytes += received;

            std::string body = R"({"code":1,"body":[]})";
            if (head.find("uploadVideoTaskAPI") != std::string::npos)
                body = R"({"code":1,"body":7})";
            else if (head.find("isUploadOverAPI") != std::string::npos)
                body = R"({"code":1,"body":{"vid":9}})";
            bool closing = header(lowerHead, "connection") == "close" || received < length;
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                + std::string(closing ? "Connection: close\r\n" : "") + "Content-Length: " + std::to_string(body.size())
                + "\r\n\r\n" + body;
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ++m_requests;
            if (closing) {
                ::shutdown(client, SHUT_WR);
                while (::recv(client, buffer.data(), buffer.size(), 0) > 0) { }
                ::close(client);
                return;
            }
        }
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<std::uint64_t> m_bodyBytes = 0;
    std::atomic<std::uint64_t> m_requests = 0;
    std::atomic<std::uint64_t> m_connections = 0;
    std::atomic<std::uint64_t> m_unreadable = 0;
};

class Receiver : public zun::VideoUploadDelegate {
public:
    bool ended = false;
    bool succeeded = false;
    void uploadSuccess(zun::RecordObject&) override { ended = succeeded = true; }
    void uploadFailure(zun::RecordObject&, const std::optional<kit::Error>&) override { ended = true; }
};

SinkServer& server()
{
    static SinkServer shared;
    return shared;
}

// Whether the request bodies since `before` carried the whole movie: at least its bytes,
// and no more than the multipart framing of its slices and the small requests around them
// can add.
bool receivedWhole(std::uint64_t before)
{
    std::uint64_t received = server().bodyBytes() - before;
    return received >= static_cast<std::uint64_t>(kMovieSize) && received < kMovieSize + 256 * 1024;
}

// A home with the recording and its thumbnail, and the settings pointing at the server.
const std::filesystem::path& prepare()
{
    static const std::filesystem::path movie = [] {
        auto home = std::filesystem::temp_directory_path() / "zun-bench-upload";
        std::filesystem::create_directories(home);
        kit::Directories::setHome(home);
        kit::Settings::set("apiBaseURL", "http://127.0.0.1:" + std::to_string(server().port()) + "/index.php?s=API");
        zun::Zun_Application::sharedApplication().setUserid("1");
        std::filesystem::path path = zun::VideoManager::getVideoPathWithName(kMovieName);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::vector<char> chunk(1'048'576);
        for (std::int64_t at = 0; at < kMovieSize; at += static_cast<std::int64_t>(chunk.size())) {
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<char>((static_cast<std::size_t>(at) + i) * 2654435761u >> 24);
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
        std::ofstream(zun::VideoManager::getVideoThumbPathWithName("1418000000.png"), std::ios::binary) << "thumbnail";
        return path;
    }();
    return movie;
}

using Clock = std::chrono::steady_clock;

// What the sink saw of one run.
struct Seen {
    std::uint64_t bodyBytes, requests, connections;
    static Seen now() { return { server().bodyBytes(), server().requests(), server().connections() }; }
};

// One upload through our chain, timed from its start to the thumbnail's answer; the two
// requests it sends after that (transcoding, played games) are waited for untimed, so that
// they do not fall into the next run. Empty with the reason in `error` when it failed.
std::optional<double> runOurs(std::string& error, Seen& seen)
{
    auto& uploader = zun::UploaderManager::sharedInstance();
    auto receiver = std::make_shared<Receiver>();
    uploader.setDelegate(receiver);
    auto record = std::make_shared<zun::RecordObject>(
        "bench", kMovieName, "1418000000.png", 60, static_cast<std::int32_t>(kMovieSize), "1418000000");
    Seen before = Seen::now();
    auto start = Clock::now();
    uploader.beginUploadVideoToZun(record);
    if (!kit::RunLoop::main().runUntil([&] { return receiver->ended; }, 120) || !receiver->succeeded) {
        error = "the upload did not succeed";
        return std::nullopt;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    constexpr std::uint64_t kRequests = 1 + kSlices + 1 + 1 + 2;
    if (!kit::RunLoop::main().runUntil([&] { return server().requests() - before.requests >= kRequests; }, 30)) {
        error = "the requests after the upload did not arrive";
        return std::nullopt;
    }
    if (!receivedWhole(before.bodyBytes)) {
        error = "the server did not receive the whole movie";
        return std::nullopt;
    }
    Seen after = Seen::now();
    seen = { after.bodyBytes - before.bodyBytes, after.requests - before.requests,
        after.connections - before.connections };
    return seconds;
}

// The same requests from the curl command line: the movie cut into the same slice files by
// the same code first, then one curl process sends the task, the slices one after another, the
// completion check and the thumbnail, each after the answer to the one before, on one
// connection that it keeps alive. The slices are removed after it, as the chain does.
std::optional<double> runCurl(std::string& error, Seen& seen)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(server().port()) + "/index.php?s=API";
    std::vector<std::string> args { "curl" };
    auto request = [&](std::initializer_list<std::string> options, const std::string& url) {
        if (args.size() > 1)
            args.push_back("--next");
        for (const char* option : { "-s", "-f", "-o", "/dev/null", "-H", "Expect:" })
            args.push_back(option);
        args.insert(args.end(), options);
        args.push_back(url);
    };
    Seen before = Seen::now();
    auto start = Clock::now();
    std::uint32_t count = zun::VideoManager::cutVideoWithName(kMovieName);
    if (count != kSlices) {
        error = "the movie was cut into " + std::to_string(count) + " slices";
        return std::nullopt;
    }
    request({ "-d", "uid=1", "-d", "title=bench", "-d", "ccid=", "-d", "remark=", "-d", "tag=", "-d", "type=video/mov",
                "-d", "length=60", "-d", "size=" + std::to_string(kMovieSize), "-d", "count=" + std::to_string(count),
                "-d", "ext=mov", "-d", "width=320", "-d", "height=568", "-d", "from=2", "-d", "filename=bench" },
        base + "/Video/uploadVideoTaskAPI");
    for (std::uint32_t i = 1; i <= count; ++i) {
        std::string slice = std::to_string(i) + ".dat";
        request({ "-F", "uid=1", "-F", "taskid=7", "-F",
                    "file=@" + zun::VideoManager::getCuttedVideoPathWithName(slice) + ";filename=" + slice
                        + ";type=application/octet-stream" },
            base + "/Video/uploadVideoAPI");
    }
    request({}, base + "/Video/isUploadOverAPI&uid=1&taskid=7");
    request({ "-F", "uid=1", "-F", "taskid=7", "-F", "vid=9", "-F",
                "file=@" + zun::VideoManager::getVideoThumbPathWithName("1418000000.png")
                    + ";filename=thumb.png;type=image/png" },
        base + "/Video/uploadImageAPI");
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        error = "curl could not start (is curl installed?)";
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    zun::VideoManager::clearSliceVideo();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the curl command line failed";
        return std::nullopt;
    }
    Seen after = Seen::now();
    seen = { after.bodyBytes - before.bodyBytes, after.requests - before.requests,
        after.connections - before.connections };
    if (!receivedWhole(before.bodyBytes) || seen.requests != 1 + kSlices + 1 + 1) {
        error = "the server did not receive every request of the upload";
        return std::nullopt;
    }
    return seconds;
}

void report(benchmark::State& state, const Seen& seen)
{
    state.counters["requests"] = static_cast<double>(seen.requests);
    state.counters["connections"] = static_cast<double>(seen.connections);
    state.SetBytesProcessed(state.iterations() * kMovieSize);
}

void UploaderChain(benchmark::State& state)
{
    (void)prepare();
    Seen seen {};
    for (auto _ : state) {
        std::string error;
        auto seconds = runOurs(error, seen);
        if (!seconds) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(*seconds);
    }
    report(state, seen);
}

void CurlSameRequests(benchmark::State& state)
{
    (void)prepare();
    Seen seen {};
    for (auto _ : state) {
        std::string error;
        auto seconds = runCurl(error, seen);
        if (!seconds) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(*seconds);
    }
    report(state, seen);
}

double quantile(std::vector<double> values, double q)
{
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// Rounds of the two alternated, the order swapped every round, after one unmeasured run of each;
// the ratio ours / curl of each round as min, median and max (below 1 is faster than curl).
void ChainOverCurl(benchmark::State& state)
{
    (void)prepare();
    const int rounds = static_cast<int>(state.range(0));
    std::vector<double> ratios, ours, theirs;
    std::string error;
    Seen seen {};
    for (auto _ : state) {
        if (!runOurs(error, seen) || !runCurl(error, seen)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int round = 0; round < rounds; ++round) {
            std::optional<double> a, b;
            if (round % 2 == 0) {
                a = runOurs(error, seen);
                b = a ? runCurl(error, seen) : std::nullopt;
            } else {
                b = runCurl(error, seen);
                a = b ? runOurs(error, seen) : std::nullopt;
            }
            if (!a || !b) {
                state.SkipWithError(error.c_str());
                return;
            }
            ratios.push_back(*a / *b);
            ours.push_back(*a);
            theirs.push_back(*b);
        }
    }
    state.counters["ratio_min"] = quantile(ratios, 0);
    state.counters["ratio_median"] = quantile(ratios, 0.5);
    state.counters["ratio_max"] = quantile(ratios, 1);
    state.counters["ours_median_s"] = quantile(ours, 0.5);
    state.counters["curl_median_s"] = quantile(theirs, 0.5);
}

// The first step of the chain alone: the movie cut into its slice files.
void SlicingOnly(benchmark::State& state)
{
    (void)prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(zun::VideoManager::cutVideoWithName(kMovieName));
    zun::VideoManager::clearSliceVideo();
    state.SetBytesProcessed(state.iterations() * kMovieSize);
}

}

BENCHMARK(ChainOverCurl)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UploaderChain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(CurlSameRequests)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(SlicingOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
