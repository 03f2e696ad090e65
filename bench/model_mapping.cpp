// How long mapping a large answer takes beside parsing its text: a list of 1,000 videos,
// parsed alone, and parsed and mapped into a VideoObject with all its items. The two run in
// alternating blocks, so that a change in the machine's load hits both alike; compare the
// blocks side by side.

#include "Model/Base/BaseObject.h"
#include "Model/Video/VideoObject.h"
#include "kit/foundation/Settings.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// An answer shaped as the server writes it: numbers as texts and as numbers, paths to be
// prefixed, a few nulls.
std::string videoAnswer(int count)
{
    nlohmann::json body = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        auto id = std::to_string(100000 + i);
        body.push_back({
            { "vid", id },
            { "title", "精彩视频 第" + std::to_string(i) + "集 - highlights of the match" },
            { "uid", std::to_string(5000 + i % 97) },
            { "toid", i % 13 },
            { "length", "125.4" },
            { "ctime", "1418500000" },
            { "short_url", "http://t.test/" + id },
            { "width", "1280" },
            { "height", "720" },
            { "view_count", std::to_string(i * 37) },
            { "good_count", i * 3 },
            { "video", "/uploads/video/2014/12/" + id + ".mp4" },
            { "url", nullptr },
            { "video_img", "/uploads/thumb/" + id + "_s.jpg" },
            { "image", "/uploads/thumb/" + id + ".jpg" },
            { "game", "游戏名称" },
            { "userface", "/uploads/face/" + std::to_string(i % 97) + ".png" },
            { "nickname", "玩家" + std::to_string(i % 97) },
        });
    }
    return nlohmann::json { { "code", 1 }, { "message", "success" }, { "body", body } }.dump();
}

const std::string& answerText()
{
    static const std::string text = videoAnswer(1000);
    return text;
}

void parseOnly(benchmark::State& state)
{
    const auto& text = answerText();
    for (auto _ : state) {
        auto json = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void parseAndMap(benchmark::State& state)
{
    kit::Settings::set("mediaBaseURL", "http://media.zun.test");
    const auto& text = answerText();
    for (auto _ : state) {
        auto json = nlohmann::json::parse(text);
        auto videos = zun::BaseObject::withDictionary<zun::VideoObject>(json);
        benchmark::DoNotOptimize(videos);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void mapOnly(benchmark::State& state)
{
    kit::Settings::set("mediaBaseURL", "http://media.zun.test");
    auto json = nlohmann::json::parse(answerText());
    for (auto _ : state) {
        auto videos = zun::BaseObject::withDictionary<zun::VideoObject>(json);
        benchmark::DoNotOptimize(videos);
    }
}

}

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(parseAndMap)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(parseAndMap)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(parseAndMap)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(mapOnly)->Unit(benchmark::kMillisecond);
