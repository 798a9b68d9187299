#include "dump/number_scan.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "paired.h"

namespace {

constexpr int kNumbers = 100'000;

bool isSpace(char c) {
    return c == ' ' || c == '\n';
}

// Vertex coordinates and face indices as the dumps carry them, e.g. "-73.123456 0.482913 8".
std::string makeText(bool integers) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    std::uniform_int_distribution<int> index(1, 100'000);
    std::string text;
    char buffer[32];
    for (int i = 0; i < kNumbers; ++i) {
        if (integers)
            std::snprintf(buffer, sizeof buffer, "%d", index(random));
        else
            std::snprintf(buffer, sizeof buffer, "%.6f", coordinate(random));
        text += buffer;
        text += i % 3 == 2 ? '\n' : ' ';
    }
    return text;
}

const std::string& coordinateText() {
    static const std::string text = makeText(false);
    return text;
}

const std::string& integerText() {
    static const std::string text = makeText(true);
    return text;
}

// Reads every number of `text` with `extract(p, end, value) -> next`, skipping whitespace as the
// reader does.
template <class T, class Extract>
void readAll(benchmark::State& state, const std::string& text, Extract extract) {
    for (auto _ : state) {
        const char* p = text.data();
        const char* const end = p + text.size();
        T sum{};
        while (true) {
            while (p != end && isSpace(*p)) ++p;
            if (p == end) break;
            T value{};
            p = extract(p, end, value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}

template <class T>
void readAllWithStream(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        std::istringstream in(text);
        T sum{};
        for (T value{}; in >> value;) sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNumbers);
}

void BM_ScanDouble(benchmark::State& state) {
    readAll<double>(state, coordinateText(), [](const char* p, const char* end, double& value) {
        return dump2obj::scanDouble(p, end, value).next;
    });
}

void BM_FromCharsDouble(benchmark::State& state) {
    readAll<double>(state, coordinateText(), [](const char* p, const char* end, double& value) {
        return std::from_chars(p, end, value).ptr;
    });
}

void BM_StreamDouble(benchmark::State& state) {
    readAllWithStream<double>(state, coordinateText());
}

void BM_ScanInt32(benchmark::State& state) {
    readAll<std::int32_t>(state, integerText(),
                          [](const char* p, const char* end, std::int32_t& value) {
                              return dump2obj::scanInt32(p, end, value).next;
                          });
}

void BM_FromCharsInt32(benchmark::State& state) {
    readAll<std::int32_t>(state, integerText(),
                          [](const char* p, const char* end, std::int32_t& value) {
                              return std::from_chars(p, end, value).ptr;
                          });
}

void BM_StreamInt32(benchmark::State& state) {
    readAllWithStream<std::int32_t>(state, integerText());
}

const int pairs = paired::declare({
    {PAIRED_CASE(BM_ScanDouble), PAIRED_CASE(BM_FromCharsDouble), "bar >= 1"},
    {PAIRED_CASE(BM_ScanDouble), PAIRED_CASE(BM_StreamDouble), ""},
    {PAIRED_CASE(BM_ScanInt32), PAIRED_CASE(BM_FromCharsInt32), ""},
    {PAIRED_CASE(BM_ScanInt32), PAIRED_CASE(BM_StreamInt32), ""},
});

}  // namespace

BENCHMARK_MAIN();
