// Round trip of 1,000 acknowledged chat messages through a real socket.io 0.9 server on
// 127.0.0.1: our client over WebSocket and over polling, beside the official JavaScript
// client (socket.io-client 0.9) doing the same against the same server in the same run.
// Both sides stay connected between rounds. The JavaScript client keeps getting faster over
// its first rounds while its engine compiles the code it runs, so both sides are warmed alike
// with several untimed rounds, alternated, before any is timed; then rounds of the two
// alternate, the order swapped each time, so that a change in the machine's load hits both
// alike. WebSocketPairs gives our rate over theirs per pair as min, median and max.

#define ZUN_PEERS_DIR (std::filesystem::path(ZUN_SOURCE_DIR) / "tests" / "peers")
#include "tests/peers/PeerServer.h"
#include "tests/support/Pipe.h"

#include "kit/foundation/RunLoop.h"
#include "kit/net/SocketIOClient.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using json = nlohmann::json;
constexpr int kMessages = 1000;

zun::test::PeerServer& server()
{
    static auto* peer = [] {
        auto* started = new zun::test::PeerServer({ .version = "0.9" });
        if (!started->start())
            std::fprintf(stderr, "the socket.io peers are missing: run scripts/setup\n");
        return started;
    }();
    return *peer;
}

class Connected : public kit::SocketIOClientDelegate {
public:
    void socketIODidConnect(kit::SocketIOClient&) override { connected = true; }
    void onError(kit::SocketIOClient&, const kit::Error&) override { failed = true; }
    bool connected = false;
    bool failed = false;
};

const json kMessage = { { "fromid", "42" }, { "from", "neo" }, { "to", "trinity" }, { "toid", "7" },
    { "time", "1418000000" }, { "message", "benchmark message 你好 \xF0\x9F\x98\x80" } };

// Sends kMessages messages one after another, each after the previous acknowledgement.
bool oneRound(kit::SocketIOClient& client)
{
    int done = 0;
    bool refused = false;
    std::function<void()> next = [&] {
        client.sendEvent("privateMsg", json::array({ kMessage }), [&](const json& args) {
            refused |= args != json::array({ 1 });
            if (++done < kMessages)
                next();
        });
    };
    next();
    return kit::RunLoop::main().runUntil([&] { return done == kMessages; }, 120) && !refused;
}

// Our client of one transport, connected once and warmed up with one untimed round.
std::shared_ptr<kit::SocketIOClient> warmClient(kit::SocketIOClient::Transport transport)
{
    static std::map<int, std::shared_ptr<kit::SocketIOClient>> clients;
    static std::map<int, std::shared_ptr<Connected>> delegates;
    auto key = static_cast<int>(transport);
    if (auto found = clients.find(key); found != clients.end())
        return found->second;
    auto delegate = std::make_shared<Connected>();
    auto client = kit::SocketIOClient::create();
    client->setDelegate(delegate);
    client->setPreferredTransport(transport);
    client->connect("127.0.0.1", server().port());
    if (!kit::RunLoop::main().runUntil([&] { return delegate->connected || delegate->failed; }) || delegate->failed
        || !oneRound(*client))
        return nullptr;
    delegates[key] = delegate;
    return clients[key] = client;
}

void roundTrips(benchmark::State& state, kit::SocketIOClient::Transport transport)
{
    auto client = warmClient(transport);
    if (!client) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        if (!oneRound(*client)) {
            state.SkipWithError("acknowledgements missing or refused");
            return;
        }
    }
    state.counters["messages/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OurClientPolling(benchmark::State& state)
{
    roundTrips(state, kit::SocketIOClient::Transport::Polling);
}

// The JavaScript client in one node process for the whole run, asked for one round per line
// and answering with the round's own time (node's start and the connect left out).
class JsClient {
public:
    static JsClient* warm()
    {
        static std::unique_ptr<JsClient> shared = [] {
            auto made = std::make_unique<JsClient>();
            return made->start() && made->round() ? std::move(made) : nullptr;
        }();
        return shared.get();
    }

    bool start()
    {
        auto script = std::filesystem::path(ZUN_SOURCE_DIR) / "tests" / "peers" / "bench_client.js";
        int toChild[2];
        int fromChild[2];
        if (!zun::test::openPipe(toChild) || !zun::test::openPipe(fromChild))
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::string port = std::to_string(server().port());
        std::string path = script.string();
        char* argv[] = { const_cast<char*>("node"), path.data(), port.data(), nullptr };
        int rc = ::posix_spawnp(&m_pid, "node", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_in = ::fdopen(toChild[1], "w");
        m_out = ::fdopen(fromChild[0], "r");
        return rc == 0 && m_in && m_out && readLine().contains("ready");
    }
    ~JsClient()
    {
        if (m_in)
            std::fclose(m_in);
        if (m_out)
            std::fclose(m_out);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    // One round; its time in milliseconds, none when the client failed.
    std::optional<double> round()
    {
        std::fprintf(m_in, "%d\n", kMessages);
        std::fflush(m_in);
        auto answer = readLine();
        if (!answer.contains("ms"))
            return std::nullopt;
        return answer["ms"].get<double>();
    }

private:
    json readLine()
    {
        char line[256] = {};
        if (!std::fgets(line, sizeof line, m_out))
            return json();
        return json::parse(line, nullptr, false);
    }

    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

double quantile(std::vector<double> values, double q)
{
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// Our WebSocket client against the JavaScript one: kWarmRounds untimed rounds of each,
// alternated, then `rounds` pairs of timed rounds, alternated with the order swapped each
// pair. Each pair's ratio is our messages a second over theirs (above 1 is faster than the
// JavaScript client): ours timed here from the first send to the last acknowledgement,
// theirs inside node the same way.
void BM_WebSocketPairs(benchmark::State& state)
{
    constexpr int kWarmRounds = 8;
    const int rounds = static_cast<int>(state.range(0));
    auto ours = warmClient(kit::SocketIOClient::Transport::WebSocket);
    JsClient* theirs = JsClient::warm();
    if (!ours || !theirs) {
        state.SkipWithError(!ours ? "no connection" : "the JavaScript client failed (run scripts/setup)");
        return;
    }
    auto timeOurs = [&]() -> std::optional<double> {
        auto start = std::chrono::steady_clock::now();
        if (!oneRound(*ours))
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ratios, oursRates, theirsRates;
    for (auto _ : state) {
        for (int round = 0; round < kWarmRounds; ++round) {
            if (!timeOurs() || !theirs->round()) {
                state.SkipWithError("a warm-up round failed");
                return;
            }
        }
        for (int pair = 0; pair < rounds; ++pair) {
            std::optional<double> a, b;
            if (pair % 2 == 0) {
                a = timeOurs();
                b = theirs->round();
            } else {
                b = theirs->round();
                a = timeOurs();
            }
            if (!a || !b) {
                state.SkipWithError("acknowledgements missing or refused");
                return;
            }
            ratios.push_back(*b / *a);
            oursRates.push_back(kMessages / *a * 1000);
            theirsRates.push_back(kMessages / *b * 1000);
        }
    }
    state.counters["ratio_min"] = quantile(ratios, 0);
    state.counters["ratio_median"] = quantile(ratios, 0.5);
    state.counters["ratio_max"] = quantile(ratios, 1);
    state.counters["ours_median_msg_s"] = quantile(oursRates, 0.5);
    state.counters["js_median_msg_s"] = quantile(theirsRates, 0.5);
}

}

BENCHMARK(BM_WebSocketPairs)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurClientPolling)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
