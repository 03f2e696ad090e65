// Round trip of 1,000 acknowledged chat messages through a real socket.io 0.9 server on
// 127.0.0.1: our client over WebSocket and over polling, beside the official JavaScript
// client (socket.io-client 0.9) doing the same against the same server in the same run.

#define ZUN_PEERS_DIR std::filesystem::path(__FILE__).parent_path()
#include "tests/peers/PeerServer.h"

#include "kit/foundation/RunLoop.h"
#include "kit/net/SocketIOClient.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <nlohmann/json.hpp>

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

void roundTrips(benchmark::State& state, kit::SocketIOClient::Transport transport)
{
    auto& loop = kit::RunLoop::main();
    auto delegate = std::make_shared<Connected>();
    auto client = kit::SocketIOClient::create();
    client->setDelegate(delegate);
    client->setPreferredTransport(transport);
    client->connect("127.0.0.1", server().port());
    if (!loop.runUntil([&] { return delegate->connected || delegate->failed; }) || delegate->failed) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        int done = 0;
        bool refused = false;
        std::function<void()> next = [&] {
            client->sendEvent("privateMsg", json::array({ kMessage }), [&](const json& args) {
                refused |= args != json::array({ 1 });
                if (++done < kMessages)
                    next();
            });
        };
        next();
        if (!loop.runUntil([&] { return done == kMessages; }, 120) || refused) {
            state.SkipWithError("acknowledgements missing or refused");
            return;
        }
    }
    state.counters["messages/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
    client->disconnectForced();
    loop.runUntil([&] { return !client->isConnected(); });
}

void BM_OurClientWebSocket(benchmark::State& state)
{
    roundTrips(state, kit::SocketIOClient::Transport::WebSocket);
}
void BM_OurClientPolling(benchmark::State& state)
{
    roundTrips(state, kit::SocketIOClient::Transport::Polling);
}

// The JavaScript client times its own sends, leaving out node's start and the connect.
void BM_OfficialJsClientWebSocket(benchmark::State& state)
{
    auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "peers" / "bench_client.js";
    std::string command
        = "node " + script.string() + " " + std::to_string(server().port()) + " " + std::to_string(kMessages);
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[256] = {};
        bool read = pipe && std::fgets(line, sizeof line, pipe);
        int status = pipe ? ::pclose(pipe) : -1;
        auto answer = json::parse(read ? line : "", nullptr, false);
        if (status != 0 || !answer.contains("ms")) {
            state.SkipWithError("the JavaScript client failed");
            return;
        }
        state.SetIterationTime(answer["ms"].get<double>() / 1000);
    }
    state.counters["messages/s"] = benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

}

BENCHMARK(BM_OurClientWebSocket)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OfficialJsClientWebSocket)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_OurClientPolling)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
