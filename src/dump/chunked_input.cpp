#include "dump/chunked_input.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "dump/whitespace.h"

namespace dump2obj::reading {
namespace {

// A chunk longer than this many chunks is oversized: such words are rare, and
// the workers keep word ends in 30 bits.
constexpr std::size_t longestChunkInChunks = 256;
constexpr std::size_t longestChunk = std::size_t{1} << 30;

// Space for want bytes, keeping those held. Left uninitialised: only bytes
// that were read are ever looked at.
void reserve(Chunk& chunk, std::size_t want) {
    if (chunk.capacity >= want) return;
    auto larger = std::make_unique_for_overwrite<char[]>(want);
    if (chunk.size > 0) std::memcpy(larger.get(), chunk.bytes.get(), chunk.size);
    chunk.bytes = std::move(larger);
    chunk.capacity = want;
}

// Reads into chunk until it holds want bytes or the source ends. A pipe
// gives only 64 KiB a read, so that may take several reads.
void fill(Input& in, Chunk& chunk, std::size_t want) {
    reserve(chunk, want);
    while (!in.ended && chunk.size < want) {
        std::ptrdiff_t got = in.readChunk(chunk.bytes.get() + chunk.size, want - chunk.size);
        if (got <= 0) {
            in.ended = true;
            in.failed = got < 0;
        } else {
            chunk.size += static_cast<std::size_t>(got);
        }
    }
}

// Cuts chunk after its last whitespace at or past from and carries the rest
// over; false if it has none there.
bool cutAfterSpace(Input& in, Chunk& chunk, std::size_t from) {
    const char* const data = chunk.bytes.get();
    for (std::size_t k = chunk.size; k > from; --k) {
        if (isSpace(data[k - 1])) {
            in.carry.assign(data + k, chunk.size - k);
            chunk.size = k;
            return true;
        }
    }
    return false;
}

// Cuts chunk before its first whitespace at or past from and carries the
// rest over; false if it has none there.
bool cutBeforeSpace(Input& in, Chunk& chunk, std::size_t from) {
    const char* const data = chunk.bytes.get();
    const char* space = std::find_if(data + from, data + chunk.size, isSpace);
    if (space == data + chunk.size) return false;
    const auto k = static_cast<std::size_t>(space - data);
    in.carry.assign(data + k, chunk.size - k);
    chunk.size = k;
    return true;
}

}  // namespace

bool readNextChunk(Input& in) {
    assert(in.chunkSize > 0);
    if (in.stopped) return false;
    Chunk chunk;
    if (!in.spareChunks.empty()) {
        chunk = std::move(in.spareChunks.back());
        in.spareChunks.pop_back();
    }
    chunk.size = 0;
    chunk.oversized = false;
    chunk.afterCR = in.lastEndsWithCR;
    reserve(chunk, std::max(in.chunkSize, 2 * in.carry.size()));
    if (!in.carry.empty()) std::memcpy(chunk.bytes.get(), in.carry.data(), in.carry.size());
    chunk.size = in.carry.size();
    in.carry.clear();
    fill(in, chunk, std::max(in.chunkSize, chunk.size + 1));
    for (std::size_t searched = 0; !in.ended && !cutAfterSpace(in, chunk, searched);) {
        searched = chunk.size;
        if (chunk.size >= std::min(longestChunk, longestChunkInChunks * in.chunkSize)) {
            chunk.oversized = true;
            break;
        }
        fill(in, chunk, 2 * chunk.size);
    }
    // A long word carried over may have made it too long even so.
    if (chunk.size >= longestChunk) chunk.oversized = true;
    in.stopped = in.ended || chunk.oversized;
    if (chunk.size == 0) return false;
    in.lastEndsWithCR = chunk.bytes[chunk.size - 1] == '\r';
    in.pending.push_back(std::move(chunk));
    return true;
}

void readToWordEnd(Input& in, Chunk& chunk) {
    assert(chunk.oversized && chunk.size > 0);
    // A chunk that was cut has its last word in the carried bytes already.
    if (in.carry.empty() && !isSpace(chunk.bytes[chunk.size - 1])) {
        for (std::size_t searched = chunk.size; !in.ended;) {
            fill(in, chunk, 2 * chunk.size);
            if (cutBeforeSpace(in, chunk, searched)) break;
            searched = chunk.size;
        }
    }
    in.lastEndsWithCR = chunk.bytes[chunk.size - 1] == '\r';
    in.stopped = in.ended && in.carry.empty();
}

void dropFirstChunk(Input& in) {
    assert(!in.pending.empty());
    in.spareChunks.push_back(std::move(in.pending.front()));
    in.pending.pop_front();
}

}  // namespace dump2obj::reading
