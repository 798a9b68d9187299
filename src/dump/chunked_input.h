#pragma once
// The input in chunks cut after whitespace: an extraction never crosses
// whitespace, so each chunk holds whole words, and what is read from it does
// not depend on where the source's reads or the cuts fell.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dump/dump_types.h"

namespace dump2obj::reading {

struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool afterCR = false;  // the chunk before ended with a CR, which a LF here joins
    // Too long for the workers' word lists (a word without whitespace for many
    // chunks): read on the calling thread, its last word read on to its end first.
    bool oversized = false;
};

// The input as the calling thread reads it: the chunks not yet read (the
// first is being read) and what the source said last.
struct Input {
    const ReadChunk& readChunk;
    std::size_t chunkSize;
    std::deque<Chunk> pending{};
    std::vector<Chunk> spareChunks{};
    std::string carry{};          // the start of a word cut off the last chunk
    bool lastEndsWithCR = false;  // the last chunk made ends with a CR
    bool ended = false;           // the source gave its last byte
    bool failed = false;          // and then reported an error
    bool stopped = false;         // no more chunks until the oversized one is read, or ended
};

// Reads the next chunk into the pending ones: the carried bytes, then input
// up to the chunk size, cut after its last whitespace. A chunk without
// whitespace grows until it has some, the input ends, or it is oversized.
bool readNextChunk(Input& in);

// Reads on into the oversized chunk until its last word is whole, and carries
// over what follows; chunks can then be read again.
void readToWordEnd(Input& in, Chunk& chunk);

// Done with the first pending chunk: its space serves a later one.
void dropFirstChunk(Input& in);

}  // namespace dump2obj::reading
