// Upload speed of the sliced uploader: a 64 MiB recording through the whole chain (cut
// into slices, task, 64 slices of 1 MiB one after another, completion check, thumbnail)
// to a local server, beside the curl command line sending the same file in one multipart
// request to the same server, and the cutting into slice files alone. The server reads every body to its end and
// answers each step as the community's server would. Run pinned to two cores: taskset -c 0,1 bench_upload.

#include "Common/UploadManager/UploaderManager.h"
#include "Common/VideoManager/VideoManager.h"
#include "Common/Zun_Application.h"
#include "Model/Record/RecordObject.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpClient.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t kMovieSize = 64 * 1'048'576;
const std::string kMovieName = "1418000000.mov";

// A small HTTP/1.1 server on 127.0.0.1: one thread per connection, one request per
// connection, the body read and counted but not kept.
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

private:
    void acceptLoop()
    {
        for (;;) {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::thread([this, client] { serve(client); }).detach();
        }
    }

    static std::string header(const std::string& head, const std::string& name)
    {
        std::string lower = head;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos)
            return {};
        auto start = at + 3 + name.size();
        auto end = lower.find("\r\n", start);
        std::string value = lower.substr(start, end - start);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }

    void serve(int client)
    {
        std::vector<char> buffer(256 * 1024);
        std::string head;
        std::size_t bodyStart = 0;
        for (;;) {
            ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                ::close(client);
                return;
            }
            head.append(buffer.data(), static_cast<std::size_t>(n));
            if (auto end = head.find("\r\n\r\n"); end != std::string::npos) {
                bodyStart = end + 4;
                break;
            }
        }
        if (header(head, "expect") == "100-continue")
            ::send(client, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL);
        std::uint64_t length = std::strtoull(header(head, "content-length").c_str(), nullptr, 10);
        std::uint64_t received = head.size() - bodyStart;
        while (received < length) {
            ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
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
        std::string answer
            = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_WR);
        while (::recv(client, buffer.data(), buffer.size(), 0) > 0) { }
        ::close(client);
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<std::uint64_t> m_bodyBytes = 0;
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

void UploaderChain(benchmark::State& state)
{
    (void)prepare();
    auto& uploader = zun::UploaderManager::sharedInstance();
    for (auto _ : state) {
        auto receiver = std::make_shared<Receiver>();
        uploader.setDelegate(receiver);
        auto record = std::make_shared<zun::RecordObject>(
            "bench", kMovieName, "1418000000.png", 60, static_cast<std::int32_t>(kMovieSize), "1418000000");
        std::uint64_t before = server().bodyBytes();
        uploader.beginUploadVideoToZun(record);
        if (!kit::RunLoop::main().runUntil([&] { return receiver->ended; }, 120) || !receiver->succeeded) {
            state.SkipWithError("the upload did not succeed");
            return;
        }
        if (!receivedWhole(before)) {
            state.SkipWithError("the server did not receive the whole movie");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kMovieSize);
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

// The whole command per iteration, process start included.
void CurlCommandLine(benchmark::State& state)
{
    const auto& movie = prepare();
    std::string command = "curl -s -f -o /dev/null -H 'Expect:' -F uid=1 -F taskid=7 -F 'file=@" + movie.string()
        + ";filename=1.dat;type=application/octet-stream' 'http://127.0.0.1:" + std::to_string(server().port())
        + "/index.php?s=API/Video/uploadVideoAPI'";
    for (auto _ : state) {
        std::uint64_t before = server().bodyBytes();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the curl command line failed (is curl installed?)");
            return;
        }
        if (!receivedWhole(before)) {
            state.SkipWithError("the server did not receive the whole movie");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kMovieSize);
}

}

// Alternating runs of the two, so that a change in the machine's load hits both alike.
BENCHMARK(UploaderChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(UploaderChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SlicingOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
