/*
 * Times the turning of doubles into six-digit text, dump2obj's formatter against std::to_chars and
 * snprintf, and its text step on its own. Every case draws on the same 4096 generated values, so
 * times per item can be compared directly. Some cases write each text over the last in a small
 * buffer, while others lay the texts end to end, where each start depends on the length before it.
 * The cases are then declared in pairs, ours first.
 */
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "paired.h"
#include "wavefront/number_format.h"

namespace {

// Coordinates as read back from "%.6f" text: half in -100..100, half in 0..1, interleaved.
const std::vector<double>& typicalValues() {
    // Built once, on the first call, and shared by all cases afterwards. The fixed seed gives
    // every run the same values.
    static const std::vector<double> values = [] {
        std::mt19937_64 random(42);
        std::uniform_int_distribution<std::int64_t> wide(-100'000'000, 100'000'000);
        std::uniform_int_distribution<std::int64_t> unit(0, 1'000'000);
        std::vector<double> generated;
        for (int i = 0; i < 2048; ++i) {
            // Both operands are exact, so the quotient is the double nearest to the six-decimal
            // text: 12345678 gives what reading "12.345678" gives.
            generated.push_back(static_cast<double>(wide(random)) / 1e6);
            generated.push_back(static_cast<double>(unit(random)) / 1e6);
        }
        return generated;
    }();
    return values;
}

template <typename Format>
void run(benchmark::State& state, Format format) {
    const std::vector<double>& values = typicalValues();
    char text[64];
    for (auto _ : state) {
        for (const double v : values) {
            // The result and the buffer are both made visible to the compiler, which could
            // otherwise drop the formatting as unused.
            benchmark::DoNotOptimize(format(v, text));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(values.size()));
}

void formatNumber(benchmark::State& state) {
    run(state, [](double v, char* text) { return dump2obj::formatNumber(v, text); });
}

// The text step alone, from codes made beforehand.
void formatEncodedNumber(benchmark::State& state) {
    // Encoding stays outside the timed loop, so only the step from code to text is measured.
    std::vector<std::uint32_t> codes;
    for (const double v : typicalValues()) codes.push_back(dump2obj::encodeNumber(v));
    char text[64];
    for (auto _ : state) {
        for (const std::uint32_t code : codes) {
            benchmark::DoNotOptimize(dump2obj::formatEncodedNumber(code, text));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(codes.size()));
}

// Codes put one after another as the writer puts a line's numbers, each after a space, so
// that the texts' lengths vary from one store to the next.
template <typename Put>
void putInRow(benchmark::State& state, Put put) {
    std::vector<std::uint32_t> codes;
    for (const double v : typicalValues()) codes.push_back(dump2obj::encodeNumber(v));
    // Every code has room for its space and a full numberStoreBytes, however short its text turns
    // out.
    std::vector<char> row(codes.size() * (1 + dump2obj::numberStoreBytes));
    for (auto _ : state) {
        char* out = row.data();
        for (const std::uint32_t code : codes) {
            *out++ = ' ';
            // The returned end is where the next space goes, so each store waits on the length of
            // the text before it.
            out = put(code, out);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(codes.size()));
}

void formatCodesInWords(benchmark::State& state) {
    putInRow(state, dump2obj::formatEncodedNumberInWords);
}

void formatCodesExactly(benchmark::State& state) {
    putInRow(state, dump2obj::formatEncodedNumber);
}

void toCharsGeneral6(benchmark::State& state) {
    run(state, [](double v, char* text) {
        return std::to_chars(text, text + 64, v, std::chars_format::general, 6).ptr;
    });
}

void snprintfLg(benchmark::State& state) {
    run(state, [](double v, char* text) {
        // Yields a length where the other formatters yield an end pointer; run() only keeps the
        // result alive, so either will do.
        return std::snprintf(text, 64, "%Lg", static_cast<long double>(v));
    });
}

// The third pair sets ready-made codes against whole doubles, showing what encoding adds.
const int pairs = paired::declare({
    {PAIRED_CASE(formatNumber), PAIRED_CASE(toCharsGeneral6), "bar >= 2"},
    {PAIRED_CASE(formatNumber), PAIRED_CASE(snprintfLg), ""},
    {PAIRED_CASE(formatEncodedNumber), PAIRED_CASE(formatNumber), ""},
    {PAIRED_CASE(formatCodesInWords), PAIRED_CASE(formatCodesExactly), ""},
});

}  // namespace

BENCHMARK_MAIN();
