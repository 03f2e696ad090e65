// How long reading a contact file takes when a quoted-printable value goes on over many
// lines ("=" at each line's end): 10,000 to 200,000 lines of a note. The time grows with
// the length of the file, as for a value without the encoding; before, each joined line
// searched the whole value again and 100,000 lines took seconds.

#include "kit/services/AddressBook.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string card(std::int64_t lines, bool quotedPrintable)
{
    std::string text = "BEGIN:VCARD\r\nN:Doe;John;;;\r\n";
    text += quotedPrintable ? "NOTE;ENCODING=QUOTED-PRINTABLE:=" : "NOTE:=";
    for (std::int64_t i = 0; i < lines; ++i)
        text += "a=\n";
    text += "\r\nEND:VCARD\r\n";
    return text;
}

void softBreaks(benchmark::State& state)
{
    std::string text = card(state.range(0), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::AddressBook::parseVCards(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}

BENCHMARK(softBreaks)
    ->ArgNames({ "lines", "qp" })
    ->ArgsProduct({ { 10000, 50000, 100000, 200000 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond);
