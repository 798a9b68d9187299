// Our reader against the plain standard-stream reader of the tests: the same
// objects, parts, values (bit for bit) and failure, also when the input
// arrives in small pieces that split tokens, and when several workers read
// it in tiny chunks; and the same fault report however the input arrives
// and whoever reads it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dump/dump_reader.h"
#include "fuzz_check.h"
#include "model/parallel.h"
#include "reference.h"

namespace {

using namespace dump2obj;

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void checkSame(const DumpReadResult& ours, const reference::Dump& theirs) {
    FUZZ_CHECK(!ours.readFailed);
    FUZZ_CHECK(ours.syntaxError.has_value() == theirs.failed);
    FUZZ_CHECK(ours.objects.size() == theirs.objects.size());
    for (std::size_t i = 0; i < ours.objects.size(); ++i) {
        const DumpObject& object = ours.objects[i];
        const reference::Object& expected = theirs.objects[i];
        FUZZ_CHECK(object.name == expected.name);
        FUZZ_CHECK(object.partSizes.size() == expected.parts.size());
        std::size_t next = 0;
        for (std::size_t p = 0; p < expected.parts.size(); ++p) {
            FUZZ_CHECK(object.partSizes[p] == expected.parts[p].size());
            for (const reference::Entry& entry : expected.parts[p]) {
                FUZZ_CHECK(next < object.positions.size() && next < object.texCoords.size());
                const Point3& position = object.positions[next];
                const TexCoord& texCoord = object.texCoords[next];
                FUZZ_CHECK(sameBits(position.x, entry[0]) && sameBits(position.y, entry[1]) &&
                           sameBits(position.z, entry[2]));
                FUZZ_CHECK(sameBits(texCoord.u, entry[3]) && sameBits(texCoord.v, entry[4]));
                ++next;
            }
        }
        FUZZ_CHECK(next == object.positions.size() && next == object.texCoords.size());
    }
}

bool sameError(const std::optional<DumpSyntaxError>& a, const std::optional<DumpSyntaxError>& b) {
    if (!a || !b) return !a && !b;
    return a->line == b->line && a->expected == b->expected && a->found == b->found;
}

// Reads text on the given workers in chunks of the given size.
DumpReadResult readOn(unsigned workers, std::size_t chunkSize, std::string_view text) {
    parallelSettings().workers = workers;
    parallelSettings().readChunkSize = chunkSize;
    return readDump(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const reference::Dump expected = reference::read(std::string(text));
    const DumpReadResult whole = readOn(1, 0, text);
    checkSame(whole, expected);

    // A piece size that varies with the input, from one byte up.
    const std::size_t piece = 1 + size % 13;
    std::string_view rest = text;
    DumpReadResult inPieces = readDump([&rest, piece](char* buffer, std::size_t room) {
        std::size_t n = std::min({room, piece, rest.size()});
        if (n > 0) std::memcpy(buffer, rest.data(), n);
        rest.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    });
    checkSame(inPieces, expected);
    // Where and why reading stopped does not depend on how the input arrives.
    FUZZ_CHECK(sameError(inPieces.syntaxError, whole.syntaxError));

    // Tiny chunks, so that even a short input is read by the workers and its
    // words fall across chunk ends.
    const DumpReadResult parallel = readOn(2 + size % 3, 1 + size % 5, text);
    checkSame(parallel, expected);
    FUZZ_CHECK(sameError(parallel.syntaxError, whole.syntaxError));
    return 0;
}
