// How long measuring a long text takes on the main thread: a profile field, a chat text
// and a one-line nickname of 1,000 to 200,000 characters, as one long word, as ideographs
// and as words; and, for the fonts beyond the three bundled ones, as Fraktur letters that
// only another installed font has, as words mixing those with the bundled fonts' characters
// and a smiley asked for as text, as a character that no font has (drawn as a box, after
// every font was asked), and as smileys each asked for as text. Only what the lines can show
// is laid out, so the time levels off once a text is longer than that; before, a text of
// 20,000 letters took seconds.

#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string longText(int kind, int64_t chars)
{
    struct Unit {
        const char* text;
        int64_t chars;
    };
    static const Unit units[] = { { "a", 1 }, { "中", 1 }, { "word ", 5 }, { "\U0001D518", 1 },
        { "Zun 祖诺 \U0001D518\U0001D52B \u263A\uFE0E ", 13 }, { "\U00016A40", 1 }, { "\u263A\uFE0E", 2 } };
    const Unit& unit = units[kind];
    std::string text;
    for (int64_t i = 0; i < chars; i += unit.chars)
        text += unit.text;
    return text;
}

// A profile row measures its text within 180 points and the screen's height.
void profileRow(benchmark::State& state)
{
    std::string text = longText(static_cast<int>(state.range(0)), state.range(1));
    kit::Font font = kit::Font::systemFont(14);
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::TextLayout::boundingRect(text, font, { 180, 568 }));
}

// A chat bubble measures its text within 200 points and no height to speak of.
void chatText(benchmark::State& state)
{
    std::string text = longText(static_cast<int>(state.range(0)), state.range(1));
    kit::Font font = kit::Font::systemFont(16);
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::TextLayout::boundingRect(text, font, { 200, 9999 }));
}

// A nickname on one line, cut with an ellipsis.
void nickname(benchmark::State& state)
{
    std::string text = longText(static_cast<int>(state.range(0)), state.range(1));
    kit::Font font = kit::Font::systemFont(15);
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::TextLayout(text, font, 120, kit::LineBreakMode::TruncateTail, 1).size());
}

void lengths(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({ "kind", "chars" })->Unit(benchmark::kMillisecond);
    for (int kind : { 0, 1, 2, 3, 4, 5, 6 })
        for (int64_t chars : { 1000, 20000, 200000 })
            bench->Args({ kind, chars });
}

}

BENCHMARK(profileRow)->Apply(lengths);
BENCHMARK(chatText)->Apply(lengths);
BENCHMARK(nickname)->Apply(lengths);
