/*
 * Drives the reading of a dump from its source to a finished result, and words its syntax errors.
 * Both ways in end in one loop over chunks: text in memory is wrapped as a source that hands out
 * its bytes piece by piece. Chunks queue in the input's pending list, and one Reading carries the
 * grammar, the queue and the name index through every step. A few chunks are read ahead first, and
 * whether the input ends among them decides between the calling thread and workers.
 */
#include "dump/dump_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "dump/chunk_reading.h"
#include "dump/parallel_reader.h"
#include "util/hex_escape.h"

namespace dump2obj {
namespace {

// Reads the pending chunks and the rest of the input on the calling thread.
void readRestHere(reading::Reading& r) {
    for (;;) {
        if (r.in.pending.empty() && !readNextChunk(r.in)) return;
        // No drop follows here, so readOversizedChunk must itself take the chunk off the queue
        // before it returns true, or the loop would meet it again.
        if (r.in.pending.front().oversized) {
            if (!readOversizedChunk(r)) return;
            continue;
        }
        const bool go = readChunkHere(r, r.in.pending.front());
        dropFirstChunk(r.in);
        if (!go) return;
    }
}

}  // namespace

DumpReadResult readDump(const ReadChunk& readChunk, const ReadOptions& options) {
    assert(options.workers > 0 && options.workers <= maxReadingWorkers && options.chunkSize > 0);
    assert(options.codePath == CodePath::plain || processorCodePath() == CodePath::vectors);
    reading::Input in{readChunk, options.chunkSize};
    DumpReadResult result;
    // This replaces the store while it is still empty, so it must come before any chunk is read.
    if (options.largePageSlabs.map != nullptr)
        result.entries.packed = SegmentedList<PackedEntry>(
            std::make_shared<SlabPool>(options.largePageSlabs, plainBytesBeforeSlabs));
    reading::NameIndex index;
    reading::Reading r{
        .grammar = {.result = result, .index = index}, .in = in, .codePath = options.codePath};
    if (options.workers > 1) {
        // Chunks of 192 KiB give 32 * 64 / 192 = 10; for chunks smaller than the default the max
        // keeps the count at 32.
        const std::size_t chunksAhead = chunksWorthWorkers * defaultReadChunkSize /
                                        std::max(options.chunkSize, defaultReadChunkSize);
        while (in.pending.size() < chunksAhead && readNextChunk(in)) {
        }
    }
    if (options.workers > 1 && !in.ended) {
        reading::readRestOnWorkers(r, options.workers);
    } else {
        readRestHere(r);
    }
    if (!result.syntaxError) reading::finishReading(r);
    result.entries.packed.discardUnusedSpace();
    // A fault read before the source failed is reported; one the failure cut short is not.
    const bool faultReported = result.syntaxError && result.syntaxError->found && !r.faultAtEnd;
    result.readFailed = in.failed && !faultReported;
    return result;
}

DumpReadResult readDump(std::string_view text, const ReadOptions& options) {
    return readDump(
        [&text](char* buffer, std::size_t size) {
            // Once the view is used up n is 0, which the reader takes as the end of input.
            std::size_t n = std::min(size, text.size());
            if (n > 0) std::memcpy(buffer, text.data(), n);  // an empty view's data may be null
            text.remove_prefix(n);
            return static_cast<std::ptrdiff_t>(n);
        },
        options);
}

std::string describeFound(const DumpSyntaxError& error) {
    if (!error.found) return "end of input";
    std::string_view token = *error.found;
    std::string text = "\"";
    for (char ch : token.substr(0, reading::shownTokenLength)) {
        auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7f || ch == '"' || ch == '\\') {
            appendHexEscape(text, byte);
        } else {
            text += ch;
        }
    }
    // The length compared is the token's before escaping, and the dots stand outside the quotes so
    // as not to pass for part of it.
    text += token.size() > reading::shownTokenLength ? "\"..." : "\"";
    return text;
}

std::string describeSyntaxError(const DumpSyntaxError& error) {
    return std::to_string(error.line) + ": expected " +
           (error.expected == Expected::count ? "a count" : "a number") + ", found " +
           describeFound(error);
}

}  // namespace dump2obj
