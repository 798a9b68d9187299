/*
 * Times dump2obj's number scanners against std::from_chars and istringstream on identical
 * generated text. makeText builds one text per shape, and the accessors below it keep each for the
 * whole run. The BM_ functions choose a text and a parser and hand both to readAll or
 * readAllWithStream, which own the timed loop and the throughput counts. The table at the end
 * registers the functions in pairs during static initialisation, so they are known before main
 * starts.
 */
#include "dump/number_scan.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "model/number_code.h"
#include "paired.h"

namespace {

// The readers also report this as the items of one iteration, so makeText must write exactly this
// many numbers.
constexpr int numberCount = 100'000;

// Covers just the two separators makeText writes; a tab or carriage return would reach the
// extractor.
bool isSpace(char c) {
    return c == ' ' || c == '\n';
}

enum class Shape { coordinates, integers, entries };

// Vertex coordinates and face indices as the dumps carry them, e.g. "-73.123456 0.482913 8", or
// the entries of the W1 workload: lines of five, positions in -100..100 and texture coordinates
// in 0..1, all as "%.6f".
std::string makeText(Shape shape) {
    // The fixed seed gives every run of a build the same text, so times from separate runs stay
    // comparable.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    std::uniform_real_distribution<double> position(-100.0, 100.0);
    std::uniform_real_distribution<double> texture(0.0, 1.0);
    std::uniform_int_distribution<int> index(1, 100'000);
    std::string text;
    char buffer[32];
    for (int i = 0; i < numberCount; ++i) {
        switch (shape) {
        case Shape::coordinates:
            std::snprintf(buffer, sizeof buffer, "%.6f", coordinate(random));
            break;
        case Shape::integers: std::snprintf(buffer, sizeof buffer, "%d", index(random)); break;
        case Shape::entries:
            std::snprintf(buffer, sizeof buffer, "%.6f",
                          i % 5 < 3 ? position(random) : texture(random));
            break;
        }
        text += buffer;
        const int perLine = shape == Shape::entries ? 5 : 3;
        // Every number, the last included, gets a separator. With three per line, i = 2 ends the
        // first line, and i = 99,999 starts a line that ends in a space.
        text += i % perLine == perLine - 1 ? '\n' : ' ';
    }
    return text;
}

// Built on the first call. Callers evaluate it as an argument, before the timed loop starts, so
// generation isn't measured.
const std::string& coordinateText() {
    static const std::string text = makeText(Shape::coordinates);
    return text;
}

const std::string& integerText() {
    static const std::string text = makeText(Shape::integers);
    return text;
}

const std::string& entryText() {
    static const std::string text = makeText(Shape::entries);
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
            // Checked after the skipping, because the text ends in whitespace: otherwise extract
            // would be called on an empty range.
            if (p == end) break;
            T value{};
            // The extractor must move past at least one character, or this loop would not end;
            // from_chars, for one, returns p itself when nothing matches.
            p = extract(p, end, value);
            sum += value;
        }
        // Makes the result count as used, so the compiler can't discard the parsing.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * numberCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

template <class T>
void readAllWithStream(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // Reading uses the stream up, so each iteration needs a new one; constructing it is part
        // of the measured time.
        std::istringstream in(text);
        T sum{};
        // Ends when an extraction fails, here on reaching the end of the text.
        for (T value{}; in >> value;) sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * numberCount);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ScanDouble(benchmark::State& state) {
    readAll<double>(state, coordinateText(), [](const char* p, const char* end, double& value) {
        return dump2obj::scanDouble(p, end, value).next;
    });
}

void BM_FromCharsDouble(benchmark::State& state) {
    readAll<double>(state, coordinateText(), [](const char* p, const char* end, double& value) {
        // from_chars accepts no leading whitespace, so it relies on readAll having skipped it.
        return std::from_chars(p, end, value).ptr;
    });
}

void BM_StreamDouble(benchmark::State& state) {
    readAllWithStream<double>(state, coordinateText());
}

void BM_ScanEntries(benchmark::State& state) {
    readAll<double>(state, entryText(), [](const char* p, const char* end, double& value) {
        return dump2obj::scanDouble(p, end, value).next;
    });
}

void BM_FromCharsEntries(benchmark::State& state) {
    readAll<double>(state, entryText(), [](const char* p, const char* end, double& value) {
        return std::from_chars(p, end, value).ptr;
    });
}

void BM_StreamEntries(benchmark::State& state) {
    readAllWithStream<double>(state, entryText());
}

// The entries' numbers as the reader takes them: their codes (model/number_code.h).
void BM_ScanEntryCodes(benchmark::State& state) {
    // The sum of codes may wrap, which is well defined for unsigned values; it serves only to
    // consume them.
    readAll<std::uint32_t>(state, entryText(),
                           [](const char* p, const char* end, std::uint32_t& code) {
                               return dump2obj::scanNumberCode(p, end, code).next;
                           });
}

// Goes through a double where BM_ScanEntryCodes scans straight to the code, on the same text.
void BM_ScanEntriesThenEncode(benchmark::State& state) {
    readAll<std::uint32_t>(
        state, entryText(), [](const char* p, const char* end, std::uint32_t& code) {
            double value = 0;
            const dump2obj::ScanResult scan = dump2obj::scanDouble(p, end, value);
            code = dump2obj::encodeNumber(value);
            return scan.next;
        });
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

// A function may stand in several pairs, as BM_ScanDouble does, and is still registered once.
const int pairs = paired::declare({
    {PAIRED_CASE(BM_ScanDouble), PAIRED_CASE(BM_FromCharsDouble), "bar >= 1"},
    {PAIRED_CASE(BM_ScanDouble), PAIRED_CASE(BM_StreamDouble), ""},
    {PAIRED_CASE(BM_ScanEntries), PAIRED_CASE(BM_FromCharsEntries), "bar >= 1.5"},
    {PAIRED_CASE(BM_ScanEntries), PAIRED_CASE(BM_StreamEntries), ""},
    {PAIRED_CASE(BM_ScanEntryCodes), PAIRED_CASE(BM_ScanEntriesThenEncode), ""},
    {PAIRED_CASE(BM_ScanInt32), PAIRED_CASE(BM_FromCharsInt32), ""},
    {PAIRED_CASE(BM_ScanInt32), PAIRED_CASE(BM_StreamInt32), ""},
});

}  // namespace

// Supplies main when built alone. After single_main.h it expands to a static_assert, and
// benchmark.h's include guard keeps the include above from restoring the macro.
BENCHMARK_MAIN();
