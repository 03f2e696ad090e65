// A peer sends twenty pictures on the channel, then the person taps: how long the tap
// waits for the main thread. The channel's client reports each message on the main loop,
// as it does when the network thread has read it; the tap is queued behind them, and its
// wait is the time from its queueing until it runs. Each run sends twenty pictures of
// 5000 x 5000 pixels (73 KB of PNG each, 25 megapixels decoded), or, to compare, twenty
// pictures of the screen's size that are kept. The run ends once every picture has been
// stored, kept or refused, which is checked. The goal: the tap acts within half a second.

#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/SocketIOManager.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "SignedInHome.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/graphics/Image.h"
#include "kit/net/SocketIOClient.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
constexpr int kPictures = 20;

// The channel's client without a network: what it reports is played by the benchmark.
class PlayedClient : public kit::SocketIOClient {
public:
    void connect(const std::string&, int) override { }
    void sendEvent(const std::string&, const json&, Acknowledgement) override { }
    void disconnectForced() override { }
    [[nodiscard]] bool isConnected() const override { return true; }
    [[nodiscard]] bool isConnecting() const override { return false; }
    // Reports a received event on the main loop, as the client does once it has read it.
    void arrive(const std::string& name, const json& args)
    {
        kit::MainQueue::async([this, name, args] {
            if (auto receiver = delegate())
                receiver->didReceiveEvent(*this, name, args);
        });
    }
};

// Base64 of a PNG of one colour.
std::string pngBase64(int width, int height)
{
    auto image = kit::Image::createPixels(width, height);
    auto* pixels = image->mutablePixels();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * image->bytesPerRow());
        std::fill(row, row + width, 0xffc03050u);
    }
    auto png = image->pngData();
    return png ? kit::Digest::base64Encode(std::string(png->begin(), png->end())) : std::string();
}

void BM_TapAfterReceivedPictures(benchmark::State& state)
{
    static SignedInHome home("/tmp/zun-bench-pictures-XXXXXX");
    zun::Zun_Application::sharedApplication().setNickname(std::string("neo"));
    auto client = std::make_shared<PlayedClient>();
    auto& channel = zun::SocketIOManager::sharedManager();
    channel.setSocketIO(client);
    zun::MessageInbox::sharedInbox().install();
    int side = static_cast<int>(state.range(0));
    const std::string buffer = side > 0 ? pngBase64(side, side) : pngBase64(640, 1136);
    auto& app = zun::Zun_Application::sharedApplication();
    // Each run's pictures come from a sender of their own.
    static int run = 0;
    for (auto _ : state) {
        std::string sender = std::to_string(1000 + run++ + (side > 0 ? 0 : 500));
        for (int i = 0; i < kPictures; ++i)
            client->arrive("file",
                json::array({ { { "fromid", sender }, { "from", "peer" }, { "toid", "42" },
                    { "time", std::to_string(1418000000 + i) }, { "type", "image" }, { "ext", ".png" },
                    { "width", 200 }, { "height", 200 }, { "buffer", buffer } } }));
        bool tapped = false;
        Clock::time_point acted;
        auto queued = Clock::now();
        kit::MainQueue::async([&] {
            acted = Clock::now();
            tapped = true;
        });
        kit::RunLoop::main().runUntil([&] { return tapped; }, 600);
        state.SetIterationTime(std::chrono::duration<double>(acted - queued).count());

        // Every picture ends, kept or refused, before the next run.
        bool ended = kit::RunLoop::main().runUntil(
            [&] {
                auto stored = app.readAllMessageByUid(sender);
                return stored.size() == kPictures
                    && std::ranges::none_of(stored, [](auto const& message) { return message->status == 1; });
            },
            600);
        auto stored = app.readAllMessageByUid(sender);
        bool expected = ended && std::ranges::all_of(stored, [&](auto const& message) {
            return side > 0 ? message->status != 0 : message->status == 0 && message->path;
        });
        if (!tapped || !expected) {
            state.SkipWithError("the tap did not act, or the pictures did not end as expected");
            break;
        }
    }
}

}

// side 5000: twenty 25-megapixel pictures, refused; side 0: twenty pictures of the
// screen's size in pixels (640 x 1136), kept.
BENCHMARK(BM_TapAfterReceivedPictures)
    ->ArgName("side")
    ->Arg(5000)
    ->Arg(0)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::ranges::min_element(v); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::ranges::max_element(v); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
