// Face corner text "n/n ": the writer's digits counted up in place against
// converting each number with std::to_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "paired.h"
#include "wavefront/obj_writer.h"

namespace {

// Faces of 8 corners, numbered as in the middle of a 2,000,000-vertex file.
constexpr std::uint64_t firstVertex = 1'000'001;
constexpr std::uint32_t corners = 8;
constexpr int faces = 1024;

template <class PutCorners>
void run(benchmark::State& state, PutCorners putCorners) {
    // Each face gets the full faceCornersBytes bound, since neither writer is told where the
    // buffer ends.
    std::vector<char> text(faces * dump2obj::faceCornersBytes(corners));
    for (auto _ : state) {
        char* out = text.data();
        // Faces follow one another without a gap, each numbered 8 further on: 1'000'001,
        // 1'000'009, up to 1'008'185. All numbers thus keep seven digits, so a corner always takes
        // 16 bytes.
        for (int face = 0; face < faces; ++face)
            out = putCorners(firstVertex + std::uint64_t{corners} * face, corners, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * faces * corners);
}

void faceCornersCounted(benchmark::State& state) {
    run(state, dump2obj::putFaceCorners);
}

void faceCornersToChars(benchmark::State& state) {
    run(state, [](std::uint64_t first, std::uint32_t count, char* out) {
        for (std::uint64_t n = first; n < first + count; ++n) {
            char* digits = out;
            // 20 chars hold the longest 64-bit number, so the conversion cannot run out of room
            // and its error code is not looked at.
            out = std::to_chars(out, out + 20, n).ptr;
            const auto length = static_cast<std::size_t>(out - digits);
            *out++ = '/';
            // Both numbers of a corner are equal, so the second is copied rather than converted
            // again: "1000001/" becomes "1000001/1000001 ".
            std::memcpy(out, digits, length);
            out += length;
            *out++ = ' ';
        }
        return out;
    });
}

const int pairs = paired::declare({
    {PAIRED_CASE(faceCornersCounted), PAIRED_CASE(faceCornersToChars), ""},
});

}  // namespace
