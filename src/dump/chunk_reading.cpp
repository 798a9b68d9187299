#include "dump/chunk_reading.h"

#include <algorithm>
#include <cassert>

#include "dump/number_scan_vectors.h"

namespace dump2obj::reading {

void stopReading(Reading& r, const Chunk& chunk, std::uint64_t line, const char* at,
                 const char* wordEnd) {
    const Input& in = r.in;
    const bool lastChunk = in.ended && in.carry.empty() && &in.pending.back() == &chunk;
    r.faultAtEnd = lastChunk && wordEnd == chunk.bytes.get() + chunk.size &&
                   static_cast<std::size_t>(wordEnd - at) <= shownTokenLength;
    stopAtFault(r.grammar, line, at, wordEnd);
}

namespace {

// The words of chunk, where scan takes a word that must be exactly one number (WholeNumberScan
// or its vector build): the loop is built once for each, and inlines it.
template <class Scan>
[[gnu::always_inline]] inline bool readChunkWith(Reading& r, const Chunk& chunk, Scan scan) {
    const char* p = chunk.bytes.get();
    const char* const last = p + chunk.size;
    // Copies, which the compiler can keep in registers through the byte loads.
    LineEnds lines = r.lines;
    std::uint64_t tokenLine = r.lastTokenLine;
    // The code of the next word if it is exactly one number, past the whitespace before it.
    // A single space, the usual separator, is passed over at once: it ends no line.
    const auto wholeNumber = [&p, last, &lines, scan](std::uint32_t& code) {
        while (p != last && isSpace(*p)) countSpace(lines, *p++);
        const ScanResult number = scan(p, last, code);
        if (!number.ok) return false;
        lines.afterCR = false;
        p = number.next;
        if (p != last && *p == ' ') ++p;
        return true;
    };
    for (;;) {
        if (wantsWholeEntry(r.grammar)) {
            // The common case on its own: five whole numbers make an entry.
            const char* const start = p;
            const LineEnds linesAtStart = lines;
            // The codes go straight into the entry: copied from an array of them, they would be
            // read back wider than they were written, which waits for the writes to finish.
            Entry entry;
            if (wholeNumber(entry.position.x) && wholeNumber(entry.position.y) &&
                wholeNumber(entry.position.z) && wholeNumber(entry.texCoord.u) &&
                wholeNumber(entry.texCoord.v)) {
                takeEntry(r.grammar, entry);
                tokenLine = lines.count + 1;
                continue;
            }
            // Glued numbers, a fault, or the chunk's end: word by word from the start.
            p = start;
            lines = linesAtStart;
        }
        while (p != last && isSpace(*p)) countSpace(lines, *p++);
        if (p == last) break;
        lines.afterCR = false;
        tokenLine = lines.count + 1;
        const ScanResult taken = takeWord(r.grammar, p, last);
        if (!taken.ok) {
            stopReading(r, chunk, tokenLine, taken.next, std::find_if(taken.next, last, isSpace));
            return false;
        }
        p = taken.next;
    }
    r.lines = lines;
    r.lastTokenLine = tokenLine;
    return true;
}

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
[[gnu::target(DUMP2OBJ_VECTOR_TARGET), gnu::flatten]] bool readChunkWithVectors(
    Reading& r, const Chunk& chunk) {
    return readChunkWith(r, chunk, WholeNumberScanWithVectors{});
}
#endif

}  // namespace

bool readChunkHere(Reading& r, const Chunk& chunk) {
#if DUMP2OBJ_VECTOR_INSTRUCTIONS
    if (r.codePath == CodePath::vectors) return readChunkWithVectors(r, chunk);
#endif
    assert(r.codePath == CodePath::plain);
    return readChunkWith(r, chunk, WholeNumberScan{});
}

bool readOversizedChunk(Reading& r) {
    Chunk& chunk = r.in.pending.front();
    readToWordEnd(r.in, chunk);
    const bool go = readChunkHere(r, chunk);
    dropFirstChunk(r.in);
    return go;
}

void finishReading(Reading& r) {
    assert(r.in.pending.empty() && r.in.ended);
    endOfInput(r.grammar, r.lastTokenLine);
}

}  // namespace dump2obj::reading
