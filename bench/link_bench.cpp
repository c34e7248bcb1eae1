// Throughput of the text operations. Run: build-bench/bin/link_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "link/HtmlEscape.h"
#include "link/LinkComposer.h"
#include "link/TextReplace.h"

namespace {

// Mostly plain text with one escapable byte in about every 200.
std::string PlainText(std::size_t size) {
    std::mt19937 random(7);
    std::string text(size, ' ');
    const std::string specials = "<>&'\"";
    for (char& c : text) {
        const auto r = random() % 200;
        c = r == 0 ? specials[random() % specials.size()] : static_cast<char>('a' + random() % 26);
    }
    return text;
}

void BM_EncEsc(benchmark::State& state) {
    const std::string text = PlainText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(morvane::enc_esc(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncEsc)->Arg(1 << 20)->Arg(16 << 20);

void BM_DecEsc(benchmark::State& state) {
    const std::string text = morvane::enc_esc(PlainText(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(morvane::dec_esc(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecEsc)->Arg(1 << 20);

// One ":80" every 64 bytes; the time per byte must stay flat as the text grows.
void BM_StringAllReplace(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0)))
        text += "http://example.com/path/to/page?q=1&x=:80/abcdefg";
    text.resize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(morvane::StringAllReplace(text, ":80", ""));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StringAllReplace)->RangeMultiplier(2)->Range(1 << 16, 1 << 24)->Complexity();

// Argument 0: the classic form, 1: today's.
morvane::LinkForm FormOf(const benchmark::State& state) {
    return state.range(0) == 0 ? morvane::LinkForm::Classic : morvane::LinkForm::Today;
}

void BM_ComposeLink(benchmark::State& state) {
    const morvane::LinkRequest request{"https://aff.example/click?id=12345&ref=abc", "https://shop.example/item/42",
                                       morvane::LinkType::Text, "Item <42> & A* more", FormOf(state)};
    for (auto _ : state) benchmark::DoNotOptimize(morvane::ComposeLink(request));
}
BENCHMARK(BM_ComposeLink)->Arg(0)->Arg(1);

// Every field 1 MiB with an escapable byte in about every 200; an image link, so today's form
// escapes the status text twice (title and alt).
void BM_ComposeLinkLarge(benchmark::State& state) {
    const std::string text = PlainText(1 << 20);
    const morvane::LinkRequest request{text, text, morvane::LinkType::Image, text, FormOf(state)};
    for (auto _ : state) benchmark::DoNotOptimize(morvane::ComposeLink(request));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 3 * text.size()));
}
BENCHMARK(BM_ComposeLinkLarge)->Arg(0)->Arg(1);

}  // namespace
