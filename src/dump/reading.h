#pragma once
// Internal to the reader: what its ways of reading share. Both read the
// input in chunks (dump/chunked_input.h) and feed one grammar
// (dump/block_grammar.h); one reads each chunk's words on the calling thread,
// the other has workers find them first.
#include <cstdint>

#include "dump/block_grammar.h"
#include "dump/chunked_input.h"
#include "dump/dump_reader.h"
#include "dump/whitespace.h"

namespace dump2obj::reading {

struct Reading {
    BlockGrammar grammar;
    Input& in;
    CodePath codePath;                // of the loops that read the chunks' words
    LineEnds lines{};                 // ahead of the chunk read next
    std::uint64_t lastTokenLine = 1;  // of the last word read
    // The fault's token, as far as a diagnostic shows it, runs to the end of
    // the bytes the source gave: a source that then failed cut it short.
    bool faultAtEnd = false;
};

// Stops the reading at a fault at `at` in chunk's word that ends at wordEnd, on line.
void stopReading(Reading& r, const Chunk& chunk, std::uint64_t line, const char* at,
                 const char* wordEnd);

// Reads the words of chunk on the calling thread; false where a fault stopped it.
bool readChunkHere(Reading& r, const Chunk& chunk);

// Reads the first pending chunk, an unsplit one, on the calling thread, and
// drops it; false where a fault stopped it.
bool readUnsplitChunk(Reading& r);

// Reads the pending chunks and the rest of the input on the calling thread.
void readRestHere(Reading& r);

// Reads the pending chunks and the rest of the input on up to workers threads.
void readRestOnWorkers(Reading& r, unsigned workers);

// Ends the reading at the end of the input.
void finishReading(Reading& r);

}  // namespace dump2obj::reading
