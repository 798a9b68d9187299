#pragma once
// Internal to the reader: the pieces its two ways of reading share. Both read the input in
// chunks (dump/chunked_input.h) and feed one grammar (dump/block_grammar.h); the reading on the
// calling thread (dump/dump_reader.cpp) reads each chunk's words with readChunkHere, and the
// reading on workers (dump/parallel_reader.cpp) has them find the words first, reading only an
// oversized chunk here.
#include <cstdint>

#include "dump/block_grammar.h"
#include "dump/chunked_input.h"
#include "dump/dump_types.h"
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

// Reads the first pending chunk, an oversized one, on the calling thread, and
// drops it; false where a fault stopped it.
bool readOversizedChunk(Reading& r);

// Ends the reading at the end of the input.
void finishReading(Reading& r);

}  // namespace dump2obj::reading
