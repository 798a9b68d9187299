// Our reader against the plain standard-stream reader of the tests: the same
// objects, parts, number codes and failure, also when the input arrives in
// small pieces into small chunks that split tokens, and when several workers
// read it in tiny chunks and in chunks large enough for their vector paths,
// also on the plain loops where the vector ones would run; and the fault
// report the streams give, however the input arrives and whoever reads it.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dump/dump_reader.h"
#include "fuzz_check.h"
#include "model/number_code.h"
#include "reference.h"
#include "stream_stop.h"

namespace {

using namespace dump2obj;

// The streams' numbers as the reader keeps them.
bool sameCode(std::uint32_t code, double value) {
    return code == encodeNumber(value);
}

void checkSame(const DumpReadResult& ours, const reference::Dump& theirs) {
    FUZZ_CHECK(!ours.readFailed);
    FUZZ_CHECK(ours.syntaxError.has_value() == theirs.failed);
    FUZZ_CHECK(ours.objects.size() == theirs.objects.size());
    for (std::size_t i = 0; i < ours.objects.size(); ++i)
        FUZZ_CHECK(ours.objects[i].name == theirs.objects[i].name);
    // Our blocks in input order, each the next part of its object in the reference's that has
    // entries: a part of none is no block of ours.
    std::vector<std::size_t> partsSeen(theirs.objects.size());
    const auto skipEmptyParts = [&](std::size_t object) {
        const auto& parts = theirs.objects[object].parts;
        while (partsSeen[object] < parts.size() && parts[partsSeen[object]].empty())
            ++partsSeen[object];
    };
    std::size_t next = 0;
    ours.blocks.forEach([&](const DumpBlock& block) {
        FUZZ_CHECK(block.object < theirs.objects.size());
        const reference::Object& expected = theirs.objects[block.object];
        skipEmptyParts(block.object);
        FUZZ_CHECK(partsSeen[block.object] < expected.parts.size());
        const std::vector<reference::Entry>& part = expected.parts[partsSeen[block.object]++];
        FUZZ_CHECK(block.entryCount == part.size());
        for (const reference::Entry& entry : part) {
            FUZZ_CHECK(next < ours.entries.size());
            const Entry stored = ours.entries[next];
            const Point3& position = stored.position;
            const TexCoord& texCoord = stored.texCoord;
            FUZZ_CHECK(sameCode(position.x, entry[0]) && sameCode(position.y, entry[1]) &&
                       sameCode(position.z, entry[2]));
            FUZZ_CHECK(sameCode(texCoord.u, entry[3]) && sameCode(texCoord.v, entry[4]));
            ++next;
        }
    });
    FUZZ_CHECK(next == ours.entries.size());
    for (std::size_t i = 0; i < theirs.objects.size(); ++i) {
        skipEmptyParts(i);
        FUZZ_CHECK(partsSeen[i] == theirs.objects[i].parts.size());
    }
}

bool sameError(const std::optional<DumpSyntaxError>& a, const std::optional<DumpSyntaxError>& b) {
    if (!a || !b) return !a && !b;
    return a->line == b->line && a->expected == b->expected && a->found == b->found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const reference::Dump expected = reference::read(std::string(text));
    const DumpReadResult whole = readDump(text, {});
    checkSame(whole, expected);
    FUZZ_CHECK(sameError(whole.syntaxError, fuzz::streamStop(std::string(text))));
    // The plain loops, as a processor without SSSE3 runs them.
    if (processorCodePath() == CodePath::vectors) {
        const DumpReadResult plain = readDump(text, {.codePath = CodePath::plain});
        checkSame(plain, expected);
        FUZZ_CHECK(sameError(plain.syntaxError, whole.syntaxError));
    }

    // Pieces of 1 to 13 bytes, their sizes varying from call to call, into chunks of 1 to 61
    // bytes: chunks cut words, CR LF pairs and long words at every place, and each is made
    // of several pieces, the last only in part.
    const auto inPieces = [text](std::size_t firstPiece) {
        return [rest = text, piece = firstPiece](char* buffer, std::size_t space) mutable {
            const std::size_t n = std::min({space, 1 + piece % 13, rest.size()});
            if (n > 0) std::memcpy(buffer, rest.data(), n);
            rest.remove_prefix(n);
            piece = piece * 7 + 3;
            return static_cast<std::ptrdiff_t>(n);
        };
    };
    const DumpReadResult pieces = readDump(inPieces(size), {1, 1 + size % 61});
    checkSame(pieces, expected);
    // Where and why reading stopped does not depend on how the input arrives.
    FUZZ_CHECK(sameError(pieces.syntaxError, whole.syntaxError));

    // Chunks of at least 17 bytes, where the workers' vector paths run, and few enough of them
    // for the workers to start on an input of a kilobyte; once from the text, once in pieces
    // on the workers' plain loops.
    const std::size_t chunk = std::clamp<std::size_t>(size / 40, 17, 4096) + size % 7;
    const auto workers = static_cast<unsigned>(2 + size % 3);
    const DumpReadResult inChunks = readDump(text, {workers, chunk});
    checkSame(inChunks, expected);
    FUZZ_CHECK(sameError(inChunks.syntaxError, whole.syntaxError));
    const DumpReadResult chunksInPieces =
        readDump(inPieces(size / 3), {workers, chunk, {}, CodePath::plain});
    checkSame(chunksInPieces, expected);
    FUZZ_CHECK(sameError(chunksInPieces.syntaxError, whole.syntaxError));

    // Tiny chunks, so that even a short input is read by the workers and its
    // words fall across chunk ends.
    const DumpReadResult parallel =
        readDump(text, {static_cast<unsigned>(2 + size % 3), 1 + size % 5});
    checkSame(parallel, expected);
    FUZZ_CHECK(sameError(parallel.syntaxError, whole.syntaxError));
    return 0;
}
